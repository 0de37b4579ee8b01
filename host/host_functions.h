/* Host environment functions callable by name from plug-ins (mexCallHostWithTrapWithObject)
 * and from the XIL utilities. A function answers nullopt on success (outputs filled with
 * arrays the caller owns), else the error it raised. */
#ifndef QUILLET_HOST_HOST_FUNCTIONS_H
#define QUILLET_HOST_HOST_FUNCTIONS_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/api.h"
#include "mex.h"

namespace qsim {

struct HostError {
    std::string id;       // message id, e.g. "PIL:pilverification:PILError"
    std::string message;  // readable text
};

using HostFunction =
    std::function<std::optional<HostError>(int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[])>;

// Registers (or replaces) the function called by name.
QSIM_API void registerHostFunction(const std::string &name, HostFunction fn);
QSIM_API void unregisterHostFunction(const std::string &name);
QSIM_API bool hasHostFunction(const std::string &name);
QSIM_API std::vector<std::string> hostFunctionNames();

// Calls a registered function. An unknown name answers the error
// "qsim:host:UndefinedFunction". Outputs the function did not fill are left null.
QSIM_API std::optional<HostError> callHostFunction(const std::string &name, int nlhs,
                                                   mxArray *plhs[], int nrhs, mxArray *prhs[]);

}  // namespace qsim

#endif
