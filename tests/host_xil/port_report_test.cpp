/*
 * Feeds server output to PortReportReader as text and checks which port it reports, if any. Each
 * case runs with the text whole, byte by byte and in threes, with a new reader per run, so lines
 * and numbers split between calls must be joined inside the reader.
 */
#include "host/xil/port_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

using qsim::xil::PortReportReader;

namespace {

struct ReportCase {
    const char *name;
    std::string text;
    std::optional<unsigned> port;
};

// The report after these 300 spaces is on the same line, so 10 is passed over and the next line's
// 11 counts.
std::string overlong() { return std::string(300, ' '); }

// The NUL case gives its length of 27, since a plain C string would end at the NUL, before the
// newline.
const std::vector<ReportCase> kCases = {
    {"one line", "Server Port Number: 4242\n", 4242},
    {"no newline yet", "Server Port Number: 4242", std::nullopt},
    {"other lines first", "Connection id 0, type: server\nServer Port Number: 17\n", 17},
    {"the first report counts", "Server Port Number: 5\nServer Port Number: 6\n", 5},
    {"out of range", "Server Port Number: 0\nServer Port Number: 65536\n", std::nullopt},
    {"trailing text", "Server Port Number: 7x\nServer Port Number: 8 \n", std::nullopt},
    {"a NUL in the line", std::string("Server Port Number: 9\0junk\n", 27), std::nullopt},
    {"a report after an overlong line's end",
     overlong() + "Server Port Number: 10\nServer Port Number: 11\n", 11},
    {"largest port", "Server Port Number: 65535\n", 65535},
};

class PortReport : public ::testing::TestWithParam<ReportCase> {};

// The same answer whether the bytes come at once, one by one, or in pieces of three.
TEST_P(PortReport, SameAnswerInPiecesOfAnySize) {
    const ReportCase &c = GetParam();
    for (std::size_t piece : {c.text.size(), std::size_t{1}, std::size_t{3}}) {
        PortReportReader reader;
        std::optional<unsigned> port;
        // The last call's answer counts, so a port once found must be returned by later calls too:
        // 5 stays 5 while the second report arrives.
        for (std::size_t at = 0; at < c.text.size(); at += piece)
            port = reader.take(c.text.data() + at, std::min(piece, c.text.size() - at));
        EXPECT_EQ(port, c.port) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, PortReport, ::testing::ValuesIn(kCases), [](const auto &info) {
    std::string name;
    for (const char *p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

}  // namespace
