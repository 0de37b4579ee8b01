// Marks the C entry points of the XIL host services: C linkage and default visibility in a
// library whose other symbols are hidden.
#ifndef QUILLET_HOST_XIL_XIL_EXPORT_H
#define QUILLET_HOST_XIL_XIL_EXPORT_H

#include "xil_services.h"

#define XIL_EXPORT extern "C" __attribute__((visibility("default")))

#endif  // QUILLET_HOST_XIL_XIL_EXPORT_H
