// How the XIL host services report to the simulator: errors stop the run (with the message the
// catalogue renders for their id), warnings are printed and the run goes on.
#ifndef QUILLET_HOST_XIL_HOST_REPORT_H
#define QUILLET_HOST_XIL_HOST_REPORT_H

#include <string>

#include "host/xil/xil_error.h"

namespace qsim::xil {

void reportError(const XilError &error);
void reportWarning(const XilError &warning);

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_HOST_REPORT_H
