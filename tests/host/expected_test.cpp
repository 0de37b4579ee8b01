/* Expected: which of value and error it holds, for the kinds of T the host returns, and the
 * conversions it refuses because they could mean either. */
#include "host/expected.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

namespace {

using qsim::Expected;

// A text converts to std::string and to bool: returning one would be a guess, so it does not
// compile.
static_assert(!std::is_constructible_v<Expected<bool, std::string>, const char *>);
static_assert(std::is_constructible_v<Expected<bool, std::string>, std::string>);
static_assert(std::is_constructible_v<Expected<int, std::string>, const char *>);
// A path and a text convert into each other: each is taken as itself, a literal is refused.
static_assert(
    std::is_constructible_v<Expected<std::filesystem::path, std::string>, std::filesystem::path>);
static_assert(std::is_constructible_v<Expected<std::filesystem::path, std::string>, std::string>);
static_assert(!std::is_constructible_v<Expected<std::filesystem::path, std::string>, const char *>);

Expected<std::unique_ptr<int>, std::string> make(bool works) {
    if (!works) return "cannot make it";
    return std::make_unique<int>(7);
}

TEST(Expected, HoldsTheMoveOnlyValueOrTheError) {
    auto made = make(true);
    ASSERT_TRUE(made.ok());
    std::unique_ptr<int> taken = std::move(made).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 7);

    auto failed = make(false);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "cannot make it");
}

TEST(Expected, AFalseValueIsStillAValue) {
    const Expected<bool, std::string> no = false;
    ASSERT_TRUE(no.ok());
    EXPECT_FALSE(no.value());
    const Expected<int, std::string> zero = 0;
    ASSERT_TRUE(zero.ok());
    EXPECT_EQ(zero.value(), 0);
}

}  // namespace
