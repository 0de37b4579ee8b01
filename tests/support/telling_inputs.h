/* The PIL tests' fixed input, also run through the FMU on the same targets: a spread over the
 * model's range [-pi, pi], then the edges of single precision (zeros, denormals, the largest
 * values, infinities and NaNs), then a short ramp to 300 values. Header only. */
#ifndef QUILLET_TESTS_SUPPORT_TELLING_INPUTS_H
#define QUILLET_TESTS_SUPPORT_TELLING_INPUTS_H

#include <cmath>
#include <limits>
#include <vector>

namespace qsim::testing {

inline std::vector<float> tellingInputs() {
    std::vector<float> u;
    const int spread = 240;
    for (int k = 0; k < spread; ++k)
        u.push_back(static_cast<float>(-M_PI + 2.0 * M_PI * k / (spread - 1)));
    using L = std::numeric_limits<float>;
    for (float v : {0.0f,
                    -0.0f,
                    L::denorm_min(),
                    -L::denorm_min(),
                    L::min(),
                    1e-20f,
                    -1e-20f,
                    0.5f,
                    -0.5f,
                    1.0f,
                    3.14159274f,
                    -3.14159274f,
                    3.2f,
                    -3.2f,
                    6.5f,
                    100.0f,
                    -1000.0f,
                    1e10f,
                    L::max(),
                    -L::max(),
                    L::infinity(),
                    -L::infinity(),
                    L::quiet_NaN(),
                    -L::quiet_NaN()})
        u.push_back(v);
    while (u.size() < 300) u.push_back(static_cast<float>(u.size()) * 0.01f - 1.5f);
    return u;
}

}  // namespace qsim::testing

#endif
