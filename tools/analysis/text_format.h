// Small text forms shared by tables, CSV files and plots.
#ifndef QUILLET_TOOLS_ANALYSIS_TEXT_FORMAT_H
#define QUILLET_TOOLS_ANALYSIS_TEXT_FORMAT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "host/number_text.h"

namespace qsim::analysis {

// "0x3F800000".
std::string hex32(std::uint32_t bits);
// "0x7FFF" for 16-bit values.
std::string hex16(std::uint16_t bits);
// A CSV field: quoted (with doubled quotes) when it holds a comma, quote or line break.
std::string csvField(std::string_view text);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_TEXT_FORMAT_H
