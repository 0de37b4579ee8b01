// A parameter's text as a test name: GoogleTest takes only letters, digits and '_', and the
// protocols and targets are spelt with '-' ("udp-loss-detection", "cortex-m4f").
#ifndef QUILLET_TESTS_SUPPORT_TEST_NAME_H
#define QUILLET_TESTS_SUPPORT_TEST_NAME_H

#include <string>

inline std::string testNameOf(std::string text) {
    for (char &c : text)
        if (c == '-') c = '_';
    return text;
}

#endif
