/* The built-in input signal, periodic with kStimulusPeriod steps: a few special values first
 * (zeros of both signs, the ends and the middle of the range [-pi, pi], the smallest normal and
 * subnormal magnitudes, the infinities and NaN), then a linear sweep over [-pi, pi] with both
 * ends included. One period is the default run (0 to 10 s at 0.001 s); step k always gets the
 * same value, so a run split with --save-state/--load-state sees what the whole run sees. */
#ifndef QUILLET_TOOLS_QSIM_STIMULUS_H
#define QUILLET_TOOLS_QSIM_STIMULUS_H

#include <cstdint>

#include "host/signals.h"

namespace qsim::tool {

constexpr int64_t kStimulusPeriod = 10001;

// The input of step k (k >= 0).
float stimulusValue(int64_t k);

// Steps 0 .. steps-1 of it, one sample per step (no time column).
InputSignal defaultStimulus(int64_t steps);

}  // namespace qsim::tool

#endif
