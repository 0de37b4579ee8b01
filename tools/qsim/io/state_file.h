/* The sim-state as a MAT-file: a 1x1 struct variable "simState" with the fields "localX",
 * "mdlrefDW", "disallowedStateData", "tNext", "tNextTid" in this order, a char variable
 * "sfunction" naming the S-function that saved it and, for a block that registers a sim-state
 * checksum, a 1x4 uint32 variable "simStateChecksum" with the four words it registered. */
#ifndef QUILLET_TOOLS_QSIM_STATE_FILE_H
#define QUILLET_TOOLS_QSIM_STATE_FILE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/mx_memory.h"

namespace qsim::tool {

// The four words identifying a block's sim-state layout, as it registers them.
using SimStateChecksum = std::array<uint32_t, 4>;
std::string checksumText(const SimStateChecksum &checksum);  // "0x9e3779b9 0x..."

// Writes the file whole or not at all.
std::optional<std::string> writeStateFile(const std::string &path, const mxArray *state,
                                          const std::string &sfcnName,
                                          const std::optional<SimStateChecksum> &checksum);
// Reads the state back as a host-owned array; refuses a file that is no MAT-file, is damaged,
// lacks the variable, was saved by another S-function or by a block with another sim-state
// checksum than the one given (or none where one is given), or whose structure is malformed.
std::optional<std::string> readStateFile(const std::string &path, const std::string &sfcnName,
                                         const std::optional<SimStateChecksum> &checksum,
                                         ArrayPtr &state);

}  // namespace qsim::tool

#endif
