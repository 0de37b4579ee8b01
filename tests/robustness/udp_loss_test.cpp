// SIL over UDP with loss detection through a faulty link (udp_fault_relay between the host and
// the application): a datagram dropped, duplicated or reordered in either direction is detected
// and reported, qsim exits 1, and no output file is written, so no wrong output is ever taken
// as right (plain UDP too, for a duplicate). Through the same relay without a fault the run is
// bit for bit the normal one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "qsim_test_support.h"

namespace robustness {
namespace {

using qsim::testing::TempFolder;

struct LinkFault {
    const char *name;
    const char *fault;
    const char *direction;
    int at;                // datagram index in that direction (0-2: the start exchange)
    const char *expected;  // in qsim's output when the fault is reported
    const char *protocol = "udp-loss-detection";
    // Another text that reports the same fault when the link's timing decides which one comes
    // first (or null).
    const char *alsoExpected = nullptr;
};

void PrintTo(const LinkFault &f, std::ostream *os) { *os << f.name; }

const LinkFault kFaults[] = {
    {"step_response_duplicated", "duplicate", "to-host", 30, "UDP packet sequence number mismatch"},
    {"report_and_response_swapped", "reorder", "to-host", 1, "UDP packet sequence number mismatch"},
    // The receiver takes the first number it sees as given, so a swap of the first two datagrams
    // passes the numbering; the data-type report check catches it.
    {"first_two_datagrams_swapped", "reorder", "to-host", 0, "[XIL:assumptions:MalformedReport]"},
    {"step_response_dropped", "drop", "to-host", 30, "[XIL:comms:Timeout]"},
    {"step_command_duplicated", "duplicate", "to-app", 30, "exited with status 1"},
    {"step_command_dropped", "drop", "to-app", 30, "[XIL:comms:Timeout]"},
    // Without numbers the duplicate would shift every later response by one step: it is refused
    // as bytes no command asked for, and the run fails before any output is written. When the
    // duplicate is still on its way as the next command goes out (a loaded machine), the host
    // meets it while it reads that command's response and names what it found there instead;
    // the run fails all the same and writes nothing.
    {"plain_udp_step_response_duplicated", "duplicate", "to-host", 30,
     "[XIL:comms:UnexpectedBytes]", "udp", "[XIL:comms:UnknownResponseId]"},
};

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::unique_ptr<ChildProcess> silThroughRelay(const TempFolder &dir, const LinkFault &f,
                                              const std::string &output) {
    return ChildProcess::spawn(ROBUSTNESS_QSIM,
                               {"run", "--mode", "sil", "--protocol", f.protocol, "--stop-time",
                                "0.1", "--xil-timeout", "3", "--output", output},
                               {std::string("QSIM_XIL_EXECUTABLE=") + ROBUSTNESS_UDP_RELAY,
                                "QSIM_XIL_PASS_ENV=ROBUSTNESS_RELAY_FAULT:ROBUSTNESS_RELAY_"
                                "DIRECTION:ROBUSTNESS_RELAY_AT:ROBUSTNESS_RELAY_LOG",
                                std::string("ROBUSTNESS_RELAY_FAULT=") + f.fault,
                                std::string("ROBUSTNESS_RELAY_DIRECTION=") + f.direction,
                                "ROBUSTNESS_RELAY_AT=" + std::to_string(f.at),
                                "ROBUSTNESS_RELAY_LOG=" + dir.file("relay.log")});
}

class UdpLinkFaults : public ::testing::TestWithParam<LinkFault> {};

TEST_P(UdpLinkFaults, AreDetectedAndNoOutputIsTaken) {
    const LinkFault &f = GetParam();
    TempFolder dir;
    const std::string output = dir.file("y.csv");
    auto qsim = silThroughRelay(dir, f, output);
    ASSERT_TRUE(qsim);
    ASSERT_TRUE(qsim->waitExit(60s)) << "qsim did not end";
    EXPECT_NE(slurp(dir.file("relay.log")), "") << "the relay did no fault";
    EXPECT_EQ(qsim->exitCode(), 1) << qsim->out() << qsim->err();
    const std::string said = qsim->out() + qsim->err();
    EXPECT_TRUE(said.find(f.expected) != std::string::npos ||
                (f.alsoExpected && said.find(f.alsoExpected) != std::string::npos))
        << said;
    EXPECT_NE(qsim->err().find("qsim: error:"), std::string::npos) << qsim->err();
    EXPECT_FALSE(std::filesystem::exists(output)) << "an output was written despite the fault";
}

INSTANTIATE_TEST_SUITE_P(Robustness, UdpLinkFaults, ::testing::ValuesIn(kFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(UdpLink, WithoutAFaultTheRelayedRunIsTheNormalRun) {
    TempFolder dir;
    const LinkFault none{"none", "none", "to-host", 0, ""};
    auto sil = silThroughRelay(dir, none, dir.file("sil.csv"));
    ASSERT_TRUE(sil);
    ASSERT_TRUE(sil->waitExit(60s));
    ASSERT_EQ(sil->exitCode(), 0) << sil->out() << sil->err();
    auto normal = ChildProcess::spawn(ROBUSTNESS_QSIM, {"run", "--mode", "normal", "--stop-time",
                                                        "0.1", "--output", dir.file("normal.csv")});
    ASSERT_TRUE(normal && normal->waitExit(60s));
    ASSERT_EQ(normal->exitCode(), 0) << normal->err();
    const std::string relayed = slurp(dir.file("sil.csv"));
    EXPECT_EQ(std::count(relayed.begin(), relayed.end(), '\n'), 102);  // header and 101 steps
    EXPECT_EQ(relayed, slurp(dir.file("normal.csv")));
}

}  // namespace
}  // namespace robustness
