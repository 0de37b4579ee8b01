/* Numbers read from text, as users and result files write them. */
#include "number_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qsim::tool {
namespace {

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r'))
        t.remove_suffix(1);
    return t;
}

// strtod-family parse of the whole text, in the C locale qsim runs in.
template <class T, class F>
std::optional<T> parseWith(std::string_view text, F parse) {
    std::string s(trimmed(text));
    if (s.empty()) return std::nullopt;
    char *end = nullptr;
    errno = 0;
    T v = parse(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    // Overflow to infinity is a number the file did not mean; underflow to a subnormal or
    // zero is the nearest value and is fine.
    if (errno == ERANGE && std::isinf(v)) return std::nullopt;
    return v;
}

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
    return parseWith<double>(text, [](const char *s, char **e) { return std::strtod(s, e); });
}

std::optional<float> parseSingle(std::string_view text) {
    return parseWith<float>(text, [](const char *s, char **e) { return std::strtof(s, e); });
}

}  // namespace qsim::tool
