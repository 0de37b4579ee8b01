/*
 * Feeds short texts to the report parser and checks which ports come back: a port counts when its
 * line has the exact prefix at the start, plain digits from 1 to 65535, and a newline right after
 * them.
 */
#include "reported_ports.h"

#include <gtest/gtest.h>

namespace {

using qsim::testing::firstReportedPort;
using qsim::testing::lastReportedPort;
using qsim::testing::reportedPorts;

TEST(ReportedPorts, ReadsEveryWholeReportLineInOrder) {
    struct Case {
        std::string text;
        std::vector<uint16_t> ports;
    };
    // Casting to uint16_t before the range check would turn 123456 into 57920, so the row with 0,
    // 65536 and 123456 has to give an empty list.
    const Case cases[] = {
        {"", {}},
        {"Server Port Number: 4242\n", {4242}},
        {"Server Port Number: 4242", {}},  // still being written
        {"earlier content\nServer Port Number: 1\nServer Port Number: 65535\n", {1, 65535}},
        {"Server Port Number: 0\nServer Port Number: 65536\nServer Port Number: 123456\n", {}},
        {"Server Port Number: 7x\nServer Port Number: -7\nServer Port Number: \n", {}},
        {"Server Port Number:  7\n Server Port Number: 7\nxServer Port Number: 7\n", {}},
        {"Server Port Number: 7\r\n", {}},
        {"Server Port Number: 80\nnoise\nServer Port Number: 81\n", {80, 81}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(reportedPorts(c.text), c.ports) << c.text;
    }
}

TEST(ReportedPorts, FirstAndLast) {
    const std::string two = "Server Port Number: 80\nServer Port Number: 81\n";
    EXPECT_EQ(firstReportedPort(two), 80);
    EXPECT_EQ(lastReportedPort(two), 81);
    EXPECT_FALSE(firstReportedPort("Server Port Number: 80"));
    EXPECT_FALSE(lastReportedPort(""));
}

}  // namespace
