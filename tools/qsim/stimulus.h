/* The built-in input signal: a few special values first (zeros of both signs, the ends and
 * the middle of the range [-pi, pi], the smallest normal and subnormal magnitudes, the
 * infinities and NaN), then a linear sweep over [-pi, pi] for the remaining steps. */
#ifndef QSIM_TOOL_STIMULUS_H
#define QSIM_TOOL_STIMULUS_H

#include <cstdint>

#include "host/signals.h"

namespace qsim::tool {

// One sample per step, steps samples (no time column: sample k is step k's input).
InputSignal defaultStimulus(int64_t steps);

}  // namespace qsim::tool

#endif
