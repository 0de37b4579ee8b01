/* The sim-state as a MAT-file: a 1x1 struct variable "simState" with the fields "localX",
 * "mdlrefDW", "disallowedStateData", "tNext", "tNextTid" in this order, and a char variable
 * "sfunction" naming the S-function that saved it. */
#ifndef QSIM_TOOL_STATE_FILE_H
#define QSIM_TOOL_STATE_FILE_H

#include <optional>
#include <string>

#include "host/mx_memory.h"

namespace qsim::tool {

std::optional<std::string> writeStateFile(const std::string &path, const mxArray *state,
                                          const std::string &sfcnName);
// Reads the state back as a host-owned array; refuses a file that is no MAT-file, lacks the
// variable, was saved by another S-function or whose structure is malformed.
std::optional<std::string> readStateFile(const std::string &path, const std::string &sfcnName,
                                         ArrayPtr &state);

}  // namespace qsim::tool

#endif
