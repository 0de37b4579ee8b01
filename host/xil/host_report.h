// How the XIL host services report to the simulator: errors stop the run (with the message the
// catalogue renders for their id), warnings are printed and the run goes on.
#pragma once

#include <string>

#include "host/xil/xil_error.h"

namespace qsim::xil {

void reportError(const XilError& error);
void reportWarning(const XilError& warning);

}  // namespace qsim::xil
