// A test that needs a piece this build does not have says which, and is skipped; in CI (CI set
// in the environment, and not "false" or "0") the build is expected whole, and the same test
// fails instead, so that a missing piece never passes unnoticed.
#ifndef QUILLET_TESTS_SUPPORT_BUILD_PIECES_H
#define QUILLET_TESTS_SUPPORT_BUILD_PIECES_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qsim::testing {

inline bool runningInCi() {
    const char *ci = std::getenv("CI");
    if (ci == nullptr) return false;
    const std::string value = ci;
    return !value.empty() && value != "false" && value != "0";
}

}  // namespace qsim::testing

// From a test body: returns from it, skipped (or failed in CI), with reason as the message.
#define SKIP_OR_FAIL_IN_CI(reason)                                         \
    do {                                                                   \
        if (::qsim::testing::runningInCi()) FAIL() << (reason) << " (CI)"; \
        GTEST_SKIP() << (reason);                                          \
    } while (0)

#endif  // QUILLET_TESTS_SUPPORT_BUILD_PIECES_H
