// Marks the C entry points of the XIL host services: C linkage and default visibility in a
// library whose other symbols are hidden.
#pragma once

#include "xil_services.h"

#define XIL_EXPORT extern "C" __attribute__((visibility("default")))
