/* The built-in input signal. */
#include "stimulus.h"

#include <cmath>
#include <limits>

namespace qsim::tool {
namespace {

constexpr float kPi = 3.14159265358979323846f;
// The float nearest pi lies just above the true pi and its neighbour toward zero just below it, so
// the entries with nextafter put an input on each side of both ends of the range.
const float kSpecials[] = {0.0f,
                           -0.0f,
                           kPi,
                           -kPi,
                           kPi / 2,
                           -kPi / 2,
                           std::nextafter(kPi, 0.0f),
                           std::nextafter(-kPi, 0.0f),
                           std::numeric_limits<float>::min(),
                           -std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
constexpr int64_t kSpecialCount = static_cast<int64_t>(std::size(kSpecials));
// The 15 special values leave 10001 - 15 = 9986 steps of each period for the sweep.
constexpr int64_t kSweep = kStimulusPeriod - kSpecialCount;

}  // namespace

float stimulusValue(int64_t k) {
    // Step 10001 gives index 0 again, so the special values come back at the start of each period.
    const int64_t i = k % kStimulusPeriod;
    if (i < kSpecialCount) return kSpecials[i];
    // Computed per sample (no accumulation).
    const double j = static_cast<double>(i - kSpecialCount);
    // Dividing by kSweep - 1 includes both ends: index 15 has j = 0 and gives -pi, index 10000 has
    // j = 9985 and gives +pi.
    return static_cast<float>(-M_PI + 2.0 * M_PI * j / static_cast<double>(kSweep - 1));
}

InputSignal defaultStimulus(int64_t steps) {
    InputSignal s;
    // A count of zero or less still yields one sample, so the signal is not empty.
    const int64_t n = steps > 0 ? steps : 1;
    s.single.reserve(static_cast<size_t>(n));
    for (int64_t k = 0; k < n; ++k) s.single.push_back(stimulusValue(k));
    // Widening a float to double is exact, so both series hold the same numbers.
    s.value.assign(s.single.begin(), s.single.end());
    return s;
}

}  // namespace qsim::tool
