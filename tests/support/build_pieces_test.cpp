// A test that lacks a piece of the build fails in CI instead of skipping.
#include "build_pieces.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace qsim::testing {
namespace {

// Sets CI (or unsets it, for nullopt) for the object's lifetime.
class CiVariable {
public:
    explicit CiVariable(std::optional<std::string> value) {
        if (const char *old = std::getenv("CI")) previous_ = old;
        if (value)
            setenv("CI", value->c_str(), 1);
        else
            unsetenv("CI");
    }
    ~CiVariable() {
        if (previous_)
            setenv("CI", previous_->c_str(), 1);
        else
            unsetenv("CI");
    }

private:
    std::optional<std::string> previous_;
};

TEST(BuildPieces, CiIsSetUnlessEmptyFalseOrZero) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, false}, {"", false}, {"false", false}, {"0", false},
        {"true", true},        {"1", true}, {"yes", true},
    };
    for (const auto &[value, inCi] : cases) {
        CiVariable ci(value);
        EXPECT_EQ(runningInCi(), inCi) << value.value_or("(unset)");
    }
}

void missingPiece() { SKIP_OR_FAIL_IN_CI(std::string("Quillet is not in the build")); }

TEST(BuildPieces, AMissingPieceFailsInCi) {
    CiVariable ci("true");
    EXPECT_FATAL_FAILURE(missingPiece(), "Quillet is not in the build (CI)");
}

}  // namespace
}  // namespace qsim::testing
