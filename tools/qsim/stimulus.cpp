/* The built-in input signal. */
#include "stimulus.h"

#include <cmath>
#include <limits>
#include <vector>

namespace qsim::tool {

// The result holds max(steps, 1) samples, so a count of zero or less still gives one, the positive
// zero.
InputSignal defaultStimulus(int64_t steps) {
    const float pi = 3.14159265358979323846f;
    const float specials[] = {0.0f,
                              -0.0f,
                              pi,
                              -pi,
                              pi / 2,
                              -pi / 2,
                              std::nextafter(pi, 0.0f),
                              std::nextafter(-pi, 0.0f),
                              std::numeric_limits<float>::min(),
                              -std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    InputSignal s;
    const int64_t n = steps > 0 ? steps : 1;
    s.single.reserve(static_cast<size_t>(n));
    // There are 15 special values. With steps = 10 the first ten are taken and no sweep follows;
    // with steps = 20 five sweep samples remain: -pi, -pi/2, 0, pi/2 and pi.
    const int64_t special = std::min<int64_t>(n, std::size(specials));
    for (int64_t i = 0; i < special; ++i) s.single.push_back(specials[i]);
    const int64_t sweep = n - special;
    // The divisor is sweep - 1, so a sweep of one sample needs its own case and gets 0.0.
    for (int64_t j = 0; j < sweep; ++j) {
        // Both ends included; computed per sample (no accumulation).
        double x = sweep == 1 ? 0.0
                              : -M_PI + 2.0 * M_PI * static_cast<double>(j) /
                                            static_cast<double>(sweep - 1);
        s.single.push_back(static_cast<float>(x));
    }
    // Filled from the rounded singles, not from the double x, so both vectors describe the same
    // samples.
    s.value.assign(s.single.begin(), s.single.end());
    return s;
}

}  // namespace qsim::tool
