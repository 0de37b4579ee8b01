/* Text from outside (paths, messages, the command line) inside XML and HTML documents. */
#ifndef QUILLET_TOOLS_QSIM_MARKUP_TEXT_H
#define QUILLET_TOOLS_QSIM_MARKUP_TEXT_H

#include <string>
#include <string_view>

namespace qsim::tool {

// The text as character data or a quoted attribute value: & < > " ' as entities, and bytes that
// cannot be shown escaped first (log::shown), so no input can open or close an element.
std::string markupEscaped(std::string_view text);

}  // namespace qsim::tool

#endif
