/* The SIL options of qsim's commands, read straight into the XIL configuration and checked as
 * the command line is parsed: a value out of range is a usage error naming the option and the
 * range. */
#ifndef QUILLET_TOOLS_QSIM_XIL_OPTIONS_H
#define QUILLET_TOOLS_QSIM_XIL_OPTIONS_H

#include "host/xil/xil_config.h"

namespace CLI {
class App;
}

namespace qsim::tool {

// Which of the options a command offers besides --protocol and --xil-timeout.
struct XilOptionSet {
    bool verbose = false;     // --xil-verbose
    bool pilVersion = false;  // --pil-version
};

void addXilOptions(CLI::App &command, xil::XilConfig &config, XilOptionSet extra = {});

}  // namespace qsim::tool

#endif
