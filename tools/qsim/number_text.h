/* Numbers as text that read back to the same bits: shortest round-trip digits (a double without
 * exponent in the range users write, as the host's numberText), "inf", "-inf",
 * and NaN as "nan"/"-nan" with its payload as "nan(0x...)" when it has one. */
#ifndef QUILLET_TOOLS_QSIM_NUMBER_TEXT_H
#define QUILLET_TOOLS_QSIM_NUMBER_TEXT_H

#include <optional>
#include <string>
#include <string_view>

namespace qsim::tool {

std::string formatSingle(float v);
std::string formatDouble(double v);

// The whole text (surrounding blanks allowed) as a number; nullopt if it is not one.
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseSingle(std::string_view text);

}  // namespace qsim::tool

#endif
