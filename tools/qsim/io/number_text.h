/* Numbers read from text; numberText (host/number_text.h, included here) writes them, and its
 * texts read back to the same bits. */
#ifndef QUILLET_TOOLS_QSIM_NUMBER_TEXT_H
#define QUILLET_TOOLS_QSIM_NUMBER_TEXT_H

#include <optional>
#include <string>
#include <string_view>

#include "host/number_text.h"

namespace qsim::tool {

// The whole text (surrounding blanks allowed) as a number; nullopt if it is not one.
std::optional<double> parseDouble(std::string_view text);
std::optional<float> parseSingle(std::string_view text);

}  // namespace qsim::tool

#endif
