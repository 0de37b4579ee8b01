// Distances between floating-point values: in representable floats (ULPs) between two floats,
// and in units of the last place / least significant bit between a result and its exact value.
#ifndef QUILLET_TOOLS_ANALYSIS_ULP_H
#define QUILLET_TOOLS_ANALYSIS_ULP_H

#include <cstdint>
#include <limits>

namespace qsim::analysis {

std::uint32_t floatBits(float x);
float floatFromBits(std::uint32_t bits);

// Answer of floatUlpDistance when exactly one of the two values is a NaN.
inline constexpr std::uint64_t kUlpDistanceNaN = std::numeric_limits<std::uint64_t>::max();

// Number of representable floats between a and b, counted on the number line: +0 and -0 are
// the same point (distance 0), the smallest denormals of opposite sign are 2 apart, FLT_MAX is
// 1 from infinity. Two NaNs are at distance 0 whatever their payloads (the bit-for-bit check is
// separate); a NaN against a number gives kUlpDistanceNaN.
std::uint64_t floatUlpDistance(float a, float b);

// The spacing of single-precision floats at the magnitude of exact: 2^(e-23) for a value in
// [2^e, 2^(e+1)), 2^-149 below the normal range, the top binade's spacing beyond FLT_MAX.
double floatUlpAt(double exact);

// |actual - exact| in units of floatUlpAt(exact). NaN against NaN is 0; a NaN on one side
// only, or an infinity against a finite exact value, is +infinity.
double floatUlpError(float actual, double exact);

// |r - exact * 2^31| and |r - exact * 2^15|: the error of a Q31 / Q15 result in LSBs.
double q31LsbError(std::int32_t r, double exact);
double q15LsbError(std::int16_t r, double exact);

}  // namespace qsim::analysis

namespace qsim::analysis {

// Signed distance in representable floats from b to a (a above b is positive); NaN when either
// is a NaN. For plots of a series against a reference series.
double floatUlpSignedDifference(float a, float b);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_ULP_H
