// The integer arguments a caller of the XIL services must pass as fixed values: a real host
// validates them, so the stand-in refuses a call that passes anything else, naming the argument.
#ifndef QUILLET_HOST_XIL_FIXED_ARGUMENTS_H
#define QUILLET_HOST_XIL_FIXED_ARGUMENTS_H

#include <initializer_list>
#include <optional>
#include <string>

namespace qsim::xil {

struct FixedArgument {
    const char *position;  // "fourth"
    int given;
    int expected;
};

// "the fourth argument is 2, not 1" for the first argument that differs; nothing when none does.
inline std::optional<std::string> wrongFixedArgument(std::initializer_list<FixedArgument> args) {
    for (const FixedArgument &a : args)
        if (a.given != a.expected)
            return std::string("the ") + a.position + " argument is " + std::to_string(a.given) +
                   ", not " + std::to_string(a.expected);
    return std::nullopt;
}

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_FIXED_ARGUMENTS_H
