/*
 * Renders a XilError to text and hands it to the simulator as an error or a warning.
 */
#include "host/xil/host_report.h"

#include "host/sim_errors.h"
#include "host/xil/message_catalog.h"
#include "mex.h"

namespace qsim::xil {

void reportError(const XilError &error) {
    qsim::raiseSimulationError(qsim::HostError{error.id, renderMessage(error)});
}

void reportWarning(const XilError &warning) {
    // mexWarnMsgTxt takes text only, so the id travels in brackets.
    const std::string text = renderMessage(warning) + " [" + warning.id + "]";
    mexWarnMsgTxt(text.c_str());
}

}  // namespace qsim::xil
