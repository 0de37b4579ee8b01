// The boards' stack high-water mark: `qsim targets` shows, for each board, the program stack's
// size and the deepest use one short run reached (above nothing, below the stack's end), "-" for
// the targets whose stack is the operating system's; a run that recurses deeper reports a deeper
// mark; and a run that does not ask for the figure prints nothing of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/xil/pil_targets.h"
#include "pil_test_support.h"
#include "target_fault_model.h"

namespace {

using qsim::xil::TargetKind;

constexpr std::uint64_t kBoardStack = 64 * 1024;

std::vector<std::string> builtBoards() {
    std::vector<std::string> boards;
    for (const std::string &t : pil_test::builtTargets())
        if (qsim::xil::findTarget(t)->kind == TargetKind::BareMetal) boards.push_back(t);
    return boards;
}

// One cell of `qsim targets`' table: the text of `row` under `column` in the header, up to
// the next blank run.
std::string cell(const std::string &header, const std::string &row, const std::string &column) {
    const std::size_t at = header.find(column + " ");
    if (at == std::string::npos || at >= row.size()) return "";
    const std::size_t end = row.find("  ", at);
    return row.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

struct TargetsRow {
    std::string stack, used;
};

// The STACK and STACK USED cells of each target's row.
std::optional<TargetsRow> targetsRow(const std::string &out, const std::string &target) {
    std::istringstream lines(out);
    std::string header, line;
    std::getline(lines, header);
    while (std::getline(lines, line))
        if (line.rfind(target + " ", 0) == 0)
            return TargetsRow{cell(header, line, "STACK"), cell(header, line, "STACK USED")};
    return std::nullopt;
}

// "N B" as N; nullopt for anything else.
std::optional<std::uint64_t> bytes(const std::string &text) {
    std::smatch m;
    if (!std::regex_match(text, m, std::regex("([0-9]+) B"))) return std::nullopt;
    return std::stoull(m[1]);
}

// The firmware's report in a run's standard error: the deepest use and the stack's size.
std::optional<std::pair<std::uint64_t, std::uint64_t>> reportedMark(const std::string &err) {
    std::smatch m;
    if (!std::regex_search(err, m,
                           std::regex("(^|\n)Quillet: stack high-water mark: ([0-9]+) of "
                                      "([0-9]+) bytes\n")))
        return std::nullopt;
    return std::make_pair(std::stoull(m[2]), std::stoull(m[3]));
}

TEST(PilStackTable, TargetsWithTheOperatingSystemsStackShowADash) {
    const auto result = pil_test::runQsim({"targets"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const auto &t : qsim::xil::targetTable()) {
        if (t.kind == TargetKind::BareMetal) continue;
        SCOPED_TRACE(t.name);
        const auto row = targetsRow(result.out, t.name);
        ASSERT_TRUE(row.has_value()) << result.out;
        EXPECT_EQ(row->stack, "-") << result.out;
        EXPECT_EQ(row->used, "-") << result.out;
    }
}

class PilStack : public ::testing::TestWithParam<std::string> {};

TEST_P(PilStack, TargetsShowsTheStackAndAPlausibleHighWaterMark) {
    const auto result = pil_test::runQsim({"targets"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto row = targetsRow(result.out, GetParam());
    ASSERT_TRUE(row.has_value()) << result.out;
    EXPECT_EQ(bytes(row->stack), kBoardStack) << result.out;
    const auto used = bytes(row->used);
    ASSERT_TRUE(used.has_value()) << result.out;
    EXPECT_GT(*used, 0u) << result.out;
    EXPECT_LT(*used, kBoardStack) << result.out;
    EXPECT_NE(result.out.find("measured now by one PIL run"), std::string::npos) << result.out;
}

// The same fault program twice: ordinary inputs, then one step that recurses 16 KB deep (inside
// the stack, above its guard). The mark follows the deeper run.
TEST_P(PilStack, ADeeperRunReportsADeeperMark) {
    const std::string target = GetParam();
    auto markOf = [&](const std::vector<float> &u) {
        qsim::testing::TempFolder scratch;
        pil_test::writeInput(scratch.file("u.csv"), u);
        const auto result = pil_test::runQsim(
            {"run", "--mode", "pil", "--target", target, "--input", scratch.file("u.csv"),
             "--stop-time", "0.003", "--output", scratch.file("y.csv"), "--xil-timeout", "30"},
            {"QSIM_PIL_PROGRAM=" + pil_test::faultProgram(target), "QSIM_PIL_STACK_REPORT=1"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const auto mark = reportedMark(result.err);
        EXPECT_TRUE(mark.has_value()) << result.err;
        return mark.value_or(std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    };
    const auto ordinary = markOf({0.5f, 0.25f, 0.125f, 0.0625f});
    const auto deep = markOf({0.5f, 0.25f, TARGET_DEEP_STACK, 0.0625f});
    EXPECT_EQ(ordinary.second, kBoardStack);
    EXPECT_EQ(deep.second, kBoardStack);
    EXPECT_GT(ordinary.first, 0u);
    EXPECT_GE(deep.first, ordinary.first + 16 * 1024);
    EXPECT_LT(deep.first, kBoardStack);
}

// Without the request the firmware says nothing of its stack: a normal run's standard error is
// left as it was.
TEST_P(PilStack, ARunThatDoesNotAskPrintsNoMark) {
    qsim::testing::TempFolder scratch;
    const auto result =
        pil_test::runQsim({"run", "--mode", "pil", "--target", GetParam(), "--stop-time", "0.01",
                           "--output", scratch.file("y.csv"), "--quiet"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("stack high-water mark"), std::string::npos) << result.err;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PilStack);
INSTANTIATE_TEST_SUITE_P(Boards, PilStack, ::testing::ValuesIn(builtBoards()),
                         pil_test::targetTestName);

}  // namespace
