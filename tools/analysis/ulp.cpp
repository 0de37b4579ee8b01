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

double float_ulp_at(double exact) {
    double magnitude = std::fabs(exact);
    if (!(magnitude >= 0x1p-126)) return 0x1p-149;  // denormal range, zero (and NaN)
    if (magnitude >= 0x1p127) return 0x1p104;
    int exponent;
    std::frexp(magnitude, &exponent);  // magnitude = m * 2^exponent, m in [0.5, 1)
    return std::ldexp(1.0, exponent - 24);
}

double float_ulp_error(float actual, double exact) {
    bool a_nan = std::isnan(actual), e_nan = std::isnan(exact);
    if (a_nan || e_nan) return (a_nan && e_nan) ? 0.0 : INFINITY;
    if (std::isinf(actual) || std::isinf(exact)) {
        return (actual == exact) ? 0.0 : INFINITY;
    }
    return std::fabs(static_cast<double>(actual) - exact) / float_ulp_at(exact);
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
