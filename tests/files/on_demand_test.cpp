// Libraries loaded on first use (tools/on_demand): a forwarder answers what the library's own
// function answers once loaded, and its failure value, said once on standard error with the
// library and the reason, when the library or the function cannot be had.
#include "on_demand.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

extern "C" int quillet_absent_answer(int);
extern "C" int quillet_not_in_zlib(void);

namespace {

ON_DEMAND_LIBRARY(zlib, ON_DEMAND_TEST_ZLIB_SONAME, "the compression library");
ON_DEMAND_LIBRARY(absent, "libquillet-absent.so.0", "the absent library");

}  // namespace

ON_DEMAND_FORWARD(zlib, const char *, zlibVersion, (void), (), nullptr)
ON_DEMAND_FORWARD(zlib, int, quillet_not_in_zlib, (void), (), -7)
ON_DEMAND_FORWARD(absent, int, quillet_absent_answer, (int x), (x), -1)

namespace {

TEST(OnDemand, ForwardsToTheLoadedLibrary) {
    const char *version = zlibVersion();
    ASSERT_NE(version, nullptr);
    // The same major version as the header the forwarder was compiled against.
    EXPECT_EQ(std::string(version).substr(0, 2), std::string(ZLIB_VERSION).substr(0, 2));
    EXPECT_STREQ(zlibVersion(), version);
}

TEST(OnDemand, AMissingFunctionAnswersItsFailureValueAndIsNamed) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(quillet_not_in_zlib(), -7);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("the compression library ") + ON_DEMAND_TEST_ZLIB_SONAME +
                       " has no quillet_not_in_zlib"),
              std::string::npos)
        << err;
}

TEST(OnDemand, AMissingLibraryIsSaidOnceAndEveryCallFails) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(quillet_absent_answer(5), -1);
    EXPECT_EQ(quillet_absent_answer(6), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "cannot load the absent library libquillet-absent.so.0: ";
    const std::size_t at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << "said twice: " << err;
    EXPECT_NE(err.find("libquillet-absent.so.0", at + said.size()), std::string::npos)
        << "the reason (dlerror) is missing: " << err;
}

}  // namespace
