// Small text forms shared by tables, CSV files and plots.
#ifndef QUILLET_TOOLS_ANALYSIS_TEXT_FORMAT_H
#define QUILLET_TOOLS_ANALYSIS_TEXT_FORMAT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace qsim::analysis {

// "0x3F800000".
std::string hex32(std::uint32_t bits);
// "0x7FFF" for 16-bit values.
std::string hex16(std::uint16_t bits);
// The shortest decimal text that reads back as exactly this float / double, without exponent
// for magnitudes in [1e-6, 1e16) ("nan", "inf" and "-inf" for non-finite values).
std::string shortest(float x);
std::string shortest(double x);
// A CSV field: quoted (with doubled quotes) when it holds a comma, quote or line break.
std::string csvField(std::string_view text);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_TEXT_FORMAT_H
