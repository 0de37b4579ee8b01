/* The sim-state structure a block saves and restores: a 1x1 struct with the fields "localX",
 * "mdlrefDW", "disallowedStateData", "tNext", "tNextTid", in this order. */
#ifndef QUILLET_HOST_SIM_STATE_H
#define QUILLET_HOST_SIM_STATE_H

#include <optional>
#include <string>

#include "host/api.h"
#include "host/mx_memory.h"
#include "mex.h"

namespace qsim {

inline constexpr const char *kSimStateFields[5] = {"localX", "mdlrefDW", "disallowedStateData",
                                                   "tNext", "tNextTid"};

// What is wrong with a state structure, or nullopt when it has the form above with a finite
// double scalar tNext and a double scalar tNextTid within the 32-bit range.
QSIM_API std::optional<std::string> checkSimState(const mxArray *state);

// The structure for a block that keeps no state of its own: its timing only.
QSIM_API ArrayPtr makeTimingSimState(double tNext, int tNextTid);

// Field 3 and 4 of a checked state.
QSIM_API double simStateTNext(const mxArray *state);
QSIM_API int simStateTNextTid(const mxArray *state);

}  // namespace qsim

#endif
