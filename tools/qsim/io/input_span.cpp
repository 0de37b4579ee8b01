/* How a recorded input and the run's time span fit. */
#include "input_span.h"

#include <algorithm>
#include <cmath>

#include "log.h"
#include "number_text.h"

namespace qsim::tool {

// Compares a recorded input's samples with the steps of a run and logs where they do not meet. An
// input with sample times is placed by those times; one without is placed by count, sample k
// falling on step k. describeInputSpan counts the steps after the last sample, the samples after
// the last step and the steps before the first sample, and reports each count above zero. It
// returns early on an input without samples, which inputEndTime does not check for.
double inputEndTime(const InputSignal &input, const SimulationOptions &sim) {
    if (!input.time.empty()) return input.time.back();
    return StepTimes(sim).at(static_cast<int64_t>(input.value.size()) - 1);
}

void describeInputSpan(const InputSignal &input, const SimulationOptions &sim, int64_t steps) {
    if (input.value.empty() || steps <= 0) return;
    const StepTimes times(sim);
    const double lastStepTime = times.at(steps - 1);
    // Times this close count as equal, so rounding does not turn a sample at the last step's time
    // into a cut one.
    const double tolerance = sameTimeTolerance(sim.stepSize, lastStepTime);
    int64_t held = 0;  // steps after the input's last sample
    int64_t cut = 0;   // samples after the run's last step
    if (input.time.empty()) {
        const auto samples = static_cast<int64_t>(input.value.size());
        held = std::max<int64_t>(0, steps - samples);
        cut = std::max<int64_t>(0, samples - steps);
    } else {
        const double end = input.time.back();
        if (end + tolerance < lastStepTime) {
            // The first step after the last sample's time, counted from the start.
            auto first = static_cast<int64_t>(std::floor((end - sim.startTime) / sim.stepSize)) + 1;
            // The quotient can round across a step boundary, so the loops settle the index by the
            // step times themselves. With start 0, step 0.5, 10 steps and an input ending at 2.2,
            // floor(4.4) + 1 = 5: steps 5 to 9 are held.
            first = std::clamp<int64_t>(first, 0, steps);
            while (first > 0 && times.at(first - 1) > end + tolerance) --first;
            while (first < steps && times.at(first) <= end + tolerance) ++first;
            held = steps - first;
        }
        cut = std::count_if(input.time.begin(), input.time.end(),
                            [&](double t) { return t > lastStepTime + tolerance; });
    }
    if (!input.time.empty()) {
        // Steps before the first sample's time take the first value (held back to the start).
        const double first = input.time.front();
        const double tolerance = sameTimeTolerance(sim.stepSize, first);
        const double estimate = std::floor((first - sim.startTime) / sim.stepSize);
        // Clamped before the cast, since converting a double beyond int64_t's range is undefined.
        // With start 0, step 0.5 and a first sample at 1.2 the estimate is 2, which the second
        // loop raises to 3 (steps at 0, 0.5 and 1).
        auto early = static_cast<int64_t>(std::clamp(estimate, 0.0, static_cast<double>(steps)));
        while (early > 0 && times.at(early - 1) + tolerance >= first) --early;
        while (early < steps && times.at(early) + tolerance < first) ++early;
        if (early > 0) {
            log::info("the input starts at t=" + numberText(first) + ", after the start time " +
                      numberText(sim.startTime) + ": its first value u=" +
                      numberText(input.value.front()) + " is held back to the start (the first " +
                      std::to_string(early) + " of " + std::to_string(steps) + " steps)");
        }
    }
    const std::string last = numberText(input.value.back());
    if (held > 0) {
        log::info("the input ends at t=" + numberText(inputEndTime(input, sim)) + "; the last " +
                  std::to_string(held) + " of " + std::to_string(steps) +
                  " steps hold its last value u=" + last + " (stop time " +
                  numberText(lastStepTime) + ")");
    }
    if (cut > 0) {
        log::warning("the input is cut: " + std::to_string(cut) +
                     (cut == 1 ? " sample" : " samples") + " after the run's last step (t=" +
                     numberText(lastStepTime) + ") " + (cut == 1 ? "is" : "are") +
                     " not used; leave out --stop-time to run to the input's end");
    }
}

}  // namespace qsim::tool
