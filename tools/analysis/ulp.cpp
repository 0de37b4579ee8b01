#include "ulp.h"

#include <cmath>
#include <cstring>

namespace quillet::analysis {

std::uint32_t float_bits(float x) {
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float float_from_bits(std::uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

namespace {
// Position on the number line: sign-magnitude bits turned into a signed integer, so that
// neighbouring floats differ by one and both zeros map to 0.
std::int64_t ordered(float x) {
    std::uint32_t bits = float_bits(x);
    std::int64_t magnitude = bits & 0x7FFFFFFFu;
    return (bits & 0x80000000u) ? -magnitude : magnitude;
}
}  // namespace

std::uint64_t float_ulp_distance(float a, float b) {
    bool a_nan = std::isnan(a), b_nan = std::isnan(b);
    if (a_nan || b_nan) return (a_nan && b_nan) ? 0 : kUlpDistanceNaN;
    std::int64_t d = ordered(a) - ordered(b);
    return static_cast<std::uint64_t>(d < 0 ? -d : d);
}

namespace {
// The binade of |x| (x = m * 2^e with 1 <= m < 2), clamped to single precision's normal range:
// read from the double's exponent field, which is much faster than frexp in the accuracy scans.
int float_binade(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;  // zero and denormal doubles: -1023
    return e < -126 ? -126 : e > 127 ? 127 : e;
}
double power_of_two(int e) {  // e within the double's normal range
    std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
}  // namespace

double float_ulp_at(double exact) { return power_of_two(float_binade(exact) - 23); }

double float_ulp_error(float actual, double exact) {
    bool a_nan = std::isnan(actual), e_nan = std::isnan(exact);
    if (a_nan || e_nan) return (a_nan && e_nan) ? 0.0 : INFINITY;
    if (std::isinf(actual) || std::isinf(exact)) {
        return (actual == exact) ? 0.0 : INFINITY;
    }
    // Multiplying by the inverse spacing is exact (a power of two) and cheaper than dividing.
    return std::fabs(static_cast<double>(actual) - exact) * power_of_two(23 - float_binade(exact));
}

double q31_lsb_error(std::int32_t r, double exact) {
    return std::fabs(static_cast<double>(r) - exact * 0x1p31);
}

double q15_lsb_error(std::int16_t r, double exact) {
    return std::fabs(static_cast<double>(r) - exact * 0x1p15);
}

}  // namespace quillet::analysis

namespace quillet::analysis {

double float_ulp_signed_difference(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return NAN;
    return static_cast<double>(ordered(a) - ordered(b));
}

}  // namespace quillet::analysis
