// qsim verify --report DIR through the real executable: one self-contained HTML file, the verdict
// first, the first mismatching steps with their bits, the SHA-256 of what ran, every outside
// text escaped, and a report folder that cannot be written refused before the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

#include "Quillet.h"
#include "process_runner.h"
#include "qsim_runner.h"
#include "temp_folder.h"
#include "test_files.h"
#include "text_format.h"
#include "ulp.h"

namespace {

namespace fs = std::filesystem;
namespace qa = qsim::analysis;
using qa::testing::kQsim;
using qa::testing::read_file;
using qa::testing::run_qsim;
using qsim::testing::ProcessResult;
using qsim::testing::TempFolder;

// A folder fixed at build time. Passing it with --plugin-dir makes verify load a plug-in whose
// result for u = 1 differs from the right one in the lowest bit.
const fs::path kFlippedDir = FLIPPED_PLUGIN_DIR;

// An input with blanks, markup and quotes in its name: u = 1 at steps 1 and 2, where the
// flipped plug-in differs.
const char *kInputName = "in <b>&'q'.csv";
// Five steps, 1 ms apart and counted from 0. Only the two with u = 1 can mismatch, which is where
// the "2 of 5 steps" expected further down comes from; changing a row here changes that text and
// the step rows too.
const char *kInput = "t,u\n0,0.5\n0.001,1\n0.002,1\n0.003,-2\n0.004,0.25\n";

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The search resumes one character after each hit, so overlapping matches count as well: "aa"
// occurs twice in "aaa".
std::size_t count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The digest as the system's own sha256sum computes it (an implementation of its own).
std::string sha256sum(const fs::path &file) {
    ProcessResult r = qsim::testing::runProcess("/usr/bin/sha256sum", {file}, {}, 30);
    // The tool prints 64 hex digits (32 bytes) and then the file name, so the cut keeps the digest
    // alone. On failure the returned text is one the report will not contain, so the caller's
    // check fails and shows the reason, whereas an empty string would be found in any page.
    return r.exitCode == 0 ? r.out.substr(0, 64) : "sha256sum failed: " + r.err;
}

TEST(QsimReport, OneSelfContainedFileWithTheVerdictFirstAndTheDigestsOfWhatRan) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before qsim reads it.
    std::ofstream(dir.path() / kInputName) << kInput;
    ProcessResult r = run_qsim(
        {"verify", "--input", kInputName, "--no-plot", "--output-dir", "out", "--report", "rep"},
        dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> files;
    for (const auto &e : fs::directory_iterator(dir.path() / "rep"))
        files.insert(e.path().filename());
    // The whole folder listing is compared, so a picture or style sheet written beside the page
    // fails the test.
    EXPECT_EQ(files, std::set<std::string>{"report.html"});
    const std::string html = read_file(dir.path() / "rep" / "report.html");
    // The verdict is the first heading, before any section.
    EXPECT_EQ(html.find("<h1"), html.find("<h1 class=\"verdict pass\" id=\"verdict\">PASS</h1>"));
    // This also covers a page without any h1: both searches above would then give npos and be
    // equal, but npos is the largest value and cannot be less than the position of an h2.
    EXPECT_LT(html.find("<h1"), html.find("<h2")) << html.substr(0, 2000);
    for (const char *section : {"What was compared", "Verdict per run", "First mismatches",
                                "Accuracy against", "Plots", "Provenance"})
        EXPECT_TRUE(contains(html, section)) << section;
    // The run was given --no-plot, yet the report still carries its three plots inline.
    EXPECT_EQ(count(html, "<svg "), 3u);
    // Nothing is fetched: no scripts, style sheets, images or links to elsewhere.
    for (const char *outside : {"<script", "<link", "<img", "<iframe", " src=", "href=", "@import"})
        EXPECT_FALSE(contains(html, outside)) << outside;
    // Each "url(#" is also counted as a "url(", so equal counts mean that every reference points
    // to a fragment of the page itself.
    EXPECT_EQ(count(html, "url("), count(html, "url(#"));
    // Each plug-in, the application, the transport library and the input with its SHA-256.
    const fs::path bin = kQsim.parent_path();
    // No --plugin-dir is given in this run, so the files expected are those beside the qsim
    // executable.
    for (const fs::path &file : {bin / "Orrery.so", bin / "Quillet_msf.so", bin / "Quillet_ssf.so",
                                 bin / "Quillet", bin / "librtiostream_tcpip.so"})
        EXPECT_TRUE(contains(html, sha256sum(file))) << file;
    EXPECT_TRUE(contains(html, sha256sum(dir.path() / kInputName)));
    // The name from outside only escaped, also in the command line.
    EXPECT_TRUE(contains(html, "in &lt;b&gt;&amp;&#39;q&#39;.csv")) << html.substr(0, 3000);
    EXPECT_FALSE(contains(html, "<b>"));
    for (const char *fact : {"qsim", "compiler", "machine", "date (UTC)", "command line"})
        EXPECT_TRUE(contains(html, std::string("<th>") + fact + "</th>")) << fact;
}

TEST(QsimReport, AMismatchIsAFailAtTheTopWithTheMismatchingStepsAndTheirBits) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    std::ofstream(dir.path() / "u.csv") << kInput;
    ProcessResult r = run_qsim({"verify", "--input", "u.csv", "--no-plot", "--output-dir", "out",
                                "--plugin-dir", kFlippedDir.string(), "--report", "rep"},
                               dir.path());
    // Exit code 1 stands for a completed comparison that found a mismatch; a refused command gives
    // 2, as the last test shows.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string html = read_file(dir.path() / "rep" / "report.html");
    EXPECT_EQ(html.find("<h1"), html.find("<h1 class=\"verdict fail\" id=\"verdict\">FAIL</h1>"));
    EXPECT_TRUE(contains(html, "normal: 2 of 5 steps differ")) << html;
    // The reference is computed in this process by calling the function directly, so the expected
    // bits do not come from qsim's own output.
    const std::uint32_t expected = qa::floatBits(custom_output_fcn(1.0f));
    for (const char *step : {"1", "2"}) {
        // For step 1 this gives the cells 1, 0.001 and 1 (0x3F800000), the last being the bits of
        // 1.0f. Appending the step to "0.00" yields the time only for single-digit steps.
        const std::string row = std::string("<tr><td class=\"num\">") + step + "</td><td>0.00" +
                                step + "</td><td class=\"code\">1 (0x3F800000)</td>";
        const std::size_t at = html.find(row);
        ASSERT_NE(at, std::string::npos) << row << "\n" << html;
        // Cutting at the end of the row makes both bit patterns below count only if they stand in
        // this step's row, not elsewhere on the page.
        const std::string line = html.substr(at, html.find("</tr>", at) - at);
        EXPECT_TRUE(contains(line, qa::hex32(expected))) << line;
        // XOR with 1 flips the lowest bit, so a pattern ending in 2 becomes one ending in 3: the
        // mismatch is the smallest a float can have, and the row must show both sides.
        EXPECT_TRUE(contains(line, qa::hex32(expected ^ 1u))) << line;
    }
    EXPECT_TRUE(contains(html, "<td class=\"fail\">MISMATCH (2 steps)</td>")) << html;
}

TEST(QsimReport, WithTargetsOneRowPerTargetAndTheDigestOfEachProgram) {
    SKIP_UNLESS_BUILT();
    TempFolder dir;
    ProcessResult r = run_qsim(
        {"verify", "--targets", "host", "--stop-time", "0.05", "--report", "rep"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string html = read_file(dir.path() / "rep" / "report.html");
    EXPECT_EQ(html.find("<h1"), html.find("<h1 class=\"verdict pass\" id=\"verdict\">PASS</h1>"));
    // Native SIL beside the target, each with its verdict.
    for (const char *row : {"<tr><td>sil</td><td>host</td><td class=\"pass\">bit-identical</td>",
                            "<tr><td>pil</td><td>host</td><td class=\"pass\">bit-identical</td>"})
        EXPECT_TRUE(contains(html, row)) << row << "\n" << html.substr(0, 4000);
    const fs::path bin = kQsim.parent_path();
    for (const auto &[role, file] :
         {std::pair{"plug-in of sil and pil", bin / "Quillet_ssf.so"},
          std::pair{"XIL application (host)", bin / "Quillet"},
          std::pair{"transport library", bin / "librtiostream_tcpip.so"}}) {
        // Role, path and digest are matched as one row, so a digest listed against the wrong file
        // fails, which a search for the digest alone would miss.
        const std::string row = std::string("<tr><td>") + role + "</td><td class=\"code\">" +
                                file.string() + "</td><td class=\"code\">" + sha256sum(file) +
                                "</td></tr>";
        EXPECT_TRUE(contains(html, row)) << row;
    }
}

TEST(QsimReport, AReportFolderThatCannotBeWrittenIsRefusedBeforeTheRun) {
    TempFolder dir;
    std::ofstream(dir.path() / "plain") << "a file, not a folder";
    // A folder occupies the report's own name, so "rep" exists but the file cannot be created in
    // it; "plain/rep" fails earlier, as its parent is a file. Neither case relies on permission
    // bits, which would not stop root.
    fs::create_directories(dir.path() / "rep" / "report.html");
    for (const char *where : {"plain/rep", "rep"}) {
        ProcessResult r = run_qsim({"verify", "--stop-time", "0.01", "--no-plot", "--output-dir",
                                    "out", "--report", where},
                                   dir.path());
        EXPECT_EQ(r.exitCode, 2) << where << ": " << r.err;
        EXPECT_TRUE(contains(r.err, "--report: cannot write")) << r.err;
        // The exit code alone does not show when the refusal came; the absence of this progress
        // message does.
        EXPECT_FALSE(contains(r.err, "verify: running")) << "refused before any run: " << r.err;
    }
}

}  // namespace
