#include "ulp.h"

#include <cmath>
#include <cstring>

namespace qsim::analysis {

std::uint32_t floatBits(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float floatFromBits(std::uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

namespace {
// Position on the number line: sign-magnitude bits turned into a signed integer, so that
// neighbouring floats differ by one and both zeros map to 0.
std::int64_t ordered(float x) {
    std::uint32_t bits = floatBits(x);
    std::int64_t magnitude = bits & 0x7FFFFFFFu;
    return (bits & 0x80000000u) ? -magnitude : magnitude;
}
}  // namespace

std::uint64_t floatUlpDistance(float a, float b) {
    bool aNan = std::isnan(a), bNan = std::isnan(b);
    if (aNan || bNan) return (aNan && bNan) ? 0 : kUlpDistanceNaN;
    std::int64_t d = ordered(a) - ordered(b);
    return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

namespace {
// The binade of |x| (x = m * 2^e with 1 <= m < 2), clamped to single precision's normal range:
// read from the double's exponent field, which is much faster than frexp in the accuracy scans.
int floatBinade(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;  // zero and denormal doubles: -1023
    return e < -126 ? -126 : e > 127 ? 127 : e;
}
double powerOfTwo(int e) {  // e within the double's normal range
    std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
}  // namespace

double floatUlpAt(double exact) { return powerOfTwo(floatBinade(exact) - 23); }

double floatUlpError(float actual, double exact) {
    bool aNan = std::isnan(actual), eNan = std::isnan(exact);
    if (aNan || eNan) return (aNan && eNan) ? 0.0 : INFINITY;
    if (std::isinf(actual) || std::isinf(exact)) {
        return (actual == exact) ? 0.0 : INFINITY;
    }
    // Multiplying by the inverse spacing is exact (a power of two) and cheaper than dividing.
    return std::fabs(static_cast<double>(actual) - exact) * powerOfTwo(23 - floatBinade(exact));
}

double q31LsbError(std::int32_t r, double exact) {
    return std::fabs(static_cast<double>(r) - exact * 0x1p31);
}

double q15LsbError(std::int16_t r, double exact) {
    return std::fabs(static_cast<double>(r) - exact * 0x1p15);
}

}  // namespace qsim::analysis

namespace qsim::analysis {

double floatUlpSignedDifference(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return NAN;
    return static_cast<double>(ordered(a) - ordered(b));
}

}  // namespace qsim::analysis
