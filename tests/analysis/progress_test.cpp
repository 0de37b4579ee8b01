/*
 * Checks the progress text that a long command shows while it works. The pure formatting functions
 * are compared with exact strings, while the two display styles write to a temporary file that is
 * read back afterwards. A Progress object gets its total up front, counts through add and is
 * closed by finish or, failing that, by its destructor, so the tests let it go out of scope before
 * they read the stream.
 */
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace qa = qsim::analysis;

namespace {

std::string read_all(std::FILE *f) {
    // The stream has just been written, so its position is at the end and must go back before
    // reading.
    std::rewind(f);
    std::string text;
    char buffer[512];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

TEST(Progress, DescribeShowsFractionRateAndTimeLeft) {
    // 250 items in 2 s are 125 per second, so the other 750 need 6 s; a quarter of 10 cells is
    // 2.5, drawn as 2.
    std::string text = qa::Progress::describe("sweep", 250, 1000, 2.0, 10);
    EXPECT_EQ(text, "sweep [##........]  25.0% 250/1000  125 /s  elapsed 0:02  left 0:06");
    // With nothing done there is no rate to extrapolate from; a count above the total is capped at
    // 100%.
    EXPECT_NE(qa::Progress::describe("x", 0, 10, 0.0, 0).find("left ?"), std::string::npos);
    EXPECT_NE(qa::Progress::describe("x", 20, 10, 1.0, 0).find("100.0%"), std::string::npos);
}

TEST(Progress, PlainLinesEndWithTheFinalCount) {
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        qa::Progress progress("accuracy", 4000, out, qa::Progress::Style::Lines);
        progress.add(1000);
        progress.add(3000);
        progress.finish();
        progress.finish();  // a second finish prints nothing more
    }
    std::string text = read_all(out);
    std::fclose(out);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Searching from before the closing newline finds the end of the previous line, so what
    // follows it is the last line.
    std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    if (text.find('\n') == text.size() - 1) last = text;
    EXPECT_NE(last.find("accuracy 100.0% 4000/4000"), std::string::npos) << text;
}

TEST(Progress, BarRedrawsInPlace) {
    std::FILE *out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        qa::Progress progress("sweep", 10, out, qa::Progress::Style::Bar);
        progress.add(10);
    }  // the destructor finishes
    std::string text = read_all(out);
    std::fclose(out);
    EXPECT_EQ(text.front(), '\r');
    EXPECT_NE(text.find("[##############################] 100.0%"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST(FormatRate, PicksAUnit) {
    EXPECT_EQ(qa::formatRate(12.0), "12 /s");
    EXPECT_EQ(qa::formatRate(1500.0), "1.5 k/s");
    EXPECT_EQ(qa::formatRate(2.5e6), "2.50 M/s");
    EXPECT_EQ(qa::formatRate(3.2e9), "3.20 G/s");
    EXPECT_EQ(qa::formatDuration(65), "1:05");
    EXPECT_EQ(qa::formatDuration(3725), "1:02:05");
}

}  // namespace
