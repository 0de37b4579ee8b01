// qsim sweep --target --range --junit: the on-target sweep as one JUnit test case, its first
// difference as the failure text, a NaN-only difference failing only under the exact policy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pil_test_support.h"
#include "planted_inputs.h"
#include "temp_folder.h"

namespace {

using pil_test::runQsim;

// Runs qsim as a child process once per table row, then checks the exit status and searches the
// report it wrote for plain substrings, without parsing the XML. The planted sweep program is
// swapped in through an environment variable, so the same range can be run with and without a
// known difference. A report that cannot be opened reads as an empty string, so it shows up as
// failed searches rather than as a read error.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(TargetSweepJunit, OneTestCaseForTheTarget) {
    qsim::testing::TempFolder dir;
    const std::string planted =
        "QSIM_PIL_SWEEP_PROGRAM=" + pil_test::binaryDir() + "/Quillet_sweep_planted";
    // Both ranges span 0x20000 = 131072 inputs, two whole blocks of 65536. 0x3F800000 is the first
    // input of the second block in one, 0x7FC01234 lies in the first block of the other.
    struct Case {
        const char *range;
        const char *nanPolicy;
        std::vector<std::string> env;
        int exitCode;
        const char *counts;
        const char *failure;  // part of the failure text, or nullptr for none
    } cases[] = {
        {"0x3f7f0000:0x3f80ffff",
         "exact",
         {},
         0,
         "tests=\"1\" failures=\"0\" errors=\"0\"",
         nullptr},
        {"0x3f7f0000:0x3f80ffff",
         "exact",
         {planted},
         1,
         "tests=\"1\" failures=\"1\" errors=\"0\"",
         "1 of 131072 inputs differ from the direct call (1 in value, 0 in NaN sign or payload "
         "only); first value difference at input 0x3F800000: expected 0x"},
        {"0x7fc00000:0x7fc1ffff",
         "exact",
         {planted},
         1,
         "tests=\"1\" failures=\"1\" errors=\"0\"",
         "in NaN sign or payload only); first NaN-only difference at input 0x7FC01234"},
        {"0x7fc00000:0x7fc1ffff",
         "any",
         {planted},
         0,
         "tests=\"1\" failures=\"0\" errors=\"0\"",
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.range) + " " + c.nanPolicy + (c.env.empty() ? "" : " planted"));
        // The cases share one path, so each run has to replace the report of the run before it.
        const std::string file = dir.file("t.xml");
        const auto r = runQsim({"sweep", "--target", "host", "--range", c.range, "--threads", "2",
                                "--nan-policy", c.nanPolicy, "--junit", file},
                               c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        const std::string xml = readFile(file);
        EXPECT_TRUE(contains(xml, c.counts)) << xml;
        EXPECT_TRUE(contains(xml, "<testcase classname=\"qsim.sweep.host\" name=\"pil\"")) << xml;
        // A null failure text is a check too: the NaN row under the any policy must leave no
        // failure element behind.
        if (c.failure)
            EXPECT_TRUE(contains(xml, std::string("<failure message=\"")) &&
                        contains(xml, c.failure))
                << xml;
        else
            EXPECT_FALSE(contains(xml, "<failure")) << xml;
    }
}

}  // namespace
