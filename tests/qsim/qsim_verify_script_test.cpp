/* scripts/verify.sh as a user calls it: from any folder, with -j N, building only what qsim
 * verify needs. The build itself is stood in for by a cmake on PATH that records its arguments
 * (the real tree is already built); qsim verify then runs for real. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "qsim_test_support.h"

namespace qsim::testing {
namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(QsimVerifyScript, KeepsTheCallersFolderAndBuildsOnlyWhatVerifyNeeds) {
    TempFolder dir;
    std::filesystem::create_directory(dir.file("bin"));
    std::filesystem::create_directory(dir.file("caller"));
    {
        std::ofstream cmake(dir.file("bin/cmake"));
        cmake << "#!/bin/sh\necho \"$@\" >> '" << dir.file("cmake-calls.txt") << "'\n";
    }
    std::filesystem::permissions(dir.file("bin/cmake"), std::filesystem::perms::owner_all);
    const std::string build = std::filesystem::path(QSIM_TEST_QSIM).parent_path().parent_path();
    const std::string command = "cd '" + dir.file("caller") + "' && PATH='" + dir.file("bin") +
                                ":'\"$PATH\" QSIM_BUILD_DIR='" + build + "' exec '" +
                                QSIM_TEST_SOURCE_DIR + "/scripts/verify.sh' -j 3 -q " +
                                "--stop-time 0.01 --no-plot --output-dir out --json v.json";
    ProcessResult r = runProcess("/bin/sh", {"-c", command}, {}, 300);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("caller/out/verify_summary.csv")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("caller/v.json")));
    std::ifstream in(dir.file("cmake-calls.txt"));
    std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(calls, "--build " + build +
                         " -j 3 --target qsim Orrery Quillet_msf Quillet_ssf Quillet "
                         "rtiostream_tcpip\n");
    ProcessResult bad = runProcess("/bin/sh", {"-c", "exec '" + std::string(QSIM_TEST_SOURCE_DIR) +
                                                         "/scripts/verify.sh' -j many"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(contains(bad.err, "-j 'many'")) << bad.err;
}

}  // namespace
}  // namespace qsim::testing
