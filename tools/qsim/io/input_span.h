/* How a recorded input and the run's time span fit: where the input ends, and the note that
 * says how many steps hold its last value or how much of it is cut off. */
#ifndef QUILLET_TOOLS_QSIM_INPUT_SPAN_H
#define QUILLET_TOOLS_QSIM_INPUT_SPAN_H

#include <cstdint>

#include "host/engine.h"
#include "host/signals.h"

namespace qsim::tool {

// The time of the input's last sample: its own time, or for an untimed input the step that
// takes it (start + (samples - 1) * step). The input must have a sample.
double inputEndTime(const InputSignal &input, const SimulationOptions &sim);

// On standard error, once: a note when the first steps of the run come before the input's first
// sample (they take its first value), a note when the last steps hold its last value, a warning
// when samples after the last step are not used; nothing when they fit.
void describeInputSpan(const InputSignal &input, const SimulationOptions &sim, int64_t steps);

}  // namespace qsim::tool

#endif
