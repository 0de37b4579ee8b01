/*
 * Replaces the five characters that have a meaning in markup by entities, in a single pass over
 * what log::shown returns, so the ampersand of an entity just written is not escaped again.
 */
#include "markup_text.h"

#include "log.h"

namespace qsim::tool {

std::string markupEscaped(std::string_view text) {
    std::string out;
    for (char c : log::shown(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace qsim::tool
