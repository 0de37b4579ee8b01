// Option parsing: accepted and refused values, what stays in the argument
// vector afterwards, and the messages for arguments that are not options.
#include <gtest/gtest.h>

#include <functional>

#include "transport_test_support.h"

using namespace transport_test;
using Entries = std::vector<std::optional<std::string>>;

namespace {

// Stands for a null pointer in the argument vector. That is not the same as "", which is an
// argument that is present but empty.
constexpr std::nullopt_t NUL = std::nullopt;

// The message for a word that is no known option, or for an option that has no value after it. It
// does not make the parse fail: rows that expect it still have result 0.
std::string ignored(const std::string &arg) {
    return "The argument '" + arg +
           "' passed to rtiostream_tcpip is not valid and will be ignored.\n";
}

// One parse from start to end: the vector before and after, the return value, the exact output and
// a look at the parsed options.
struct OptionCase {
    const char *name;
    Entries args;
    int result;
    // An accepted option and its value become null in place and the vector is not closed up, so
    // this has as many entries as args.
    Entries after;
    std::string output;
    // May be null when a row has nothing to check in the options. Rows with result -1 can have one
    // too, to show that a refused value left the earlier setting alone.
    std::function<void(const TransportOptions &)> check;
};

void portIs(const TransportOptions &o, int port) { EXPECT_EQ(o.port, port); }

// The message for a known option with a bad value. Unlike the ignored message it goes with result
// -1.
std::string refused(const std::string &option, const std::string &value,
                    const std::string &expected) {
    return "The value '" + value + "' of the argument '" + option +
           "' passed to rtiostream_tcpip is not valid: expected " + expected + ".\n";
}

// The port rule in one place: 0, or 255 to 65535. So 254 and 80 are refused although they are
// valid TCP ports, and 255 is the lowest number taken besides 0.
std::string refusedPort(const std::string &value) {
    return refused("-port", value, "0, or an integer from 255 to 65535");
}

// For options that parsing checks for being a number but not for their range.
std::string refusedInteger(const std::string &option, const std::string &value) {
    return refused(option, value, "a decimal integer");
}

// A refused pair stays in the vector, and the walk goes on behind it: in "-port 1 -verbose 1" the
// port is refused, yet verbose is set and its pair nulled. The -protocol option differs, as its
// pair is nulled even when the value is refused. When an option comes twice the later value wins,
// but a refused later one leaves the earlier: "-port 0 -port 1" fails and keeps 0.
const OptionCase optionCases[] = {
    {"port_255",
     {"prog", "-port", "255"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) { portIs(o, 255); }},
    {"port_0", {"prog", "-port", "0"}, 0, {"prog", NUL, NUL}, "", [](auto &o) { portIs(o, 0); }},
    {"port_65535",
     {"prog", "-port", "65535"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) { portIs(o, 65535); }},
    {"port_surrounded_by_spaces",
     {"prog", "-port", " 300 "},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) { portIs(o, 300); }},
    {"port_254",
     {"prog", "-port", "254"},
     -1,
     {"prog", "-port", "254"},
     refusedPort("254"),
     [](auto &o) { portIs(o, TCPIP_DEFAULT_PORT); }},
    {"port_65536",
     {"prog", "-port", "65536"},
     -1,
     {"prog", "-port", "65536"},
     refusedPort("65536"),
     nullptr},
    {"port_minus_1",
     {"prog", "-port", "-1"},
     -1,
     {"prog", "-port", "-1"},
     refusedPort("-1"),
     nullptr},
    {"port_80", {"prog", "-port", "80"}, -1, {"prog", "-port", "80"}, refusedPort("80"), nullptr},
    {"port_trailing_text",
     {"prog", "-port", "17725x"},
     -1,
     {"prog", "-port", "17725x"},
     refusedPort("17725x"),
     nullptr},
    {"port_two_numbers",
     {"prog", "-port", "300 400"},
     -1,
     {"prog", "-port", "300 400"},
     refusedPort("300 400"),
     nullptr},
    {"port_beyond_int",
     {"prog", "-port", "4294967296"},
     -1,
     {"prog", "-port", "4294967296"},
     refusedPort("4294967296"),
     nullptr},
    {"port_empty", {"prog", "-port", ""}, -1, {"prog", "-port", ""}, refusedPort(""), nullptr},
    {"refused_value_walk_goes_on",
     {"prog", "-port", "1", "-verbose", "1"},
     -1,
     {"prog", "-port", "1", NUL, NUL},
     refusedPort("1"),
     [](auto &o) { EXPECT_EQ(o.verbose, 1); }},
    {"port_in_last_position",
     {"prog", "-verbose", "1", "-port"},
     0,
     {"prog", NUL, NUL, "-port"},
     ignored("-port"),
     [](auto &o) { portIs(o, TCPIP_DEFAULT_PORT); }},
    {"later_occurrence_wins",
     {"prog", "-port", "300", "-port", "400"},
     0,
     {"prog", NUL, NUL, NUL, NUL},
     "",
     [](auto &o) { portIs(o, 400); }},
    {"client_1",
     {"prog", "-client", "1"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) { EXPECT_EQ(o.isClient, 1); }},
    {"client_0_is_server",
     {"prog", "-client", "0"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) { EXPECT_EQ(o.isClient, 0); }},
    {"client_other_text_is_server",
     {"prog", "-client", "yes"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) { EXPECT_EQ(o.isClient, 0); }},
    {"blocking_and_verbose",
     {"prog", "-blocking", "1", "-verbose", "11"},
     0,
     {"prog", NUL, NUL, NUL, NUL},
     "",
     [](auto &o) {
         // These switches compare the whole text with "1", so "11" leaves verbose at 0 without a
         // message or a failure.
         EXPECT_EQ(o.isBlocking, 1);
         EXPECT_EQ(o.verbose, 0);
     }},
    {"hostname_and_info_file",
     {"prog", "-hostname", "box", "-server_info_file", "/x/y"},
     0,
     {"prog", NUL, NUL, NUL, NUL},
     "",
     [](auto &o) {
         EXPECT_STREQ(o.hostname, "box");
         EXPECT_STREQ(o.serverInfoFile, "/x/y");
     }},
    {"value_that_looks_like_an_option",
     {"prog", "-hostname", "-port", "300"},
     0,
     {"prog", NUL, NUL, "300"},
     ignored("300"),
     [](auto &o) {
         // The word after an option is its value whatever it looks like. Here "-port" becomes the
         // host name, so 300 is left over, is reported as ignored, and the port keeps its default.
         EXPECT_STREQ(o.hostname, "-port");
         portIs(o, TCPIP_DEFAULT_PORT);
     }},
    {"protocol_tcp",
     {"prog", "-protocol", "TCP"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) {
         EXPECT_EQ(o.protocol, PROTOCOL_TCP);
         // The default for this flag is 1, as the row without -protocol shows, so the 0 here
         // proves that naming TCP clears it.
         EXPECT_EQ(o.isUsingSeqNum, 0);
     }},
    {"protocol_udp",
     {"prog", "-protocol", "UDP"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) {
         // Plain UDP and UDP with loss detection share one protocol value; isUsingSeqNum is what
         // tells them apart.
         EXPECT_EQ(o.protocol, PROTOCOL_UDP);
         EXPECT_EQ(o.isUsingSeqNum, 0);
     }},
    {"protocol_udp_loss_detection",
     {"prog", "-protocol", "UDP_PACKET_LOSS_DETECTION"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) {
         EXPECT_EQ(o.protocol, PROTOCOL_UDP);
         EXPECT_EQ(o.isUsingSeqNum, 1);
     }},
    {"protocol_lower_case_nulled_and_refused",
     {"prog", "-protocol", "tcp"},
     -1,
     {"prog", NUL, NUL},
     refused("-protocol", "tcp", "TCP, UDP or UDP_PACKET_LOSS_DETECTION"),
     nullptr},
    {"no_protocol_keeps_seqnum_setting",
     {"prog"},
     0,
     {"prog"},
     "",
     [](auto &o) {
         // Nothing was parsed, so both values are the defaults: TCP together with the flag at 1. A
         // flag of 1 therefore does not show that loss detection was asked for.
         EXPECT_EQ(o.protocol, PROTOCOL_TCP);
         EXPECT_EQ(o.isUsingSeqNum, 1);
     }},
    {"udp_sizes_unchecked_here",
     {"prog", "-udpmaxpacketsize", "99999", "-udpsendbuffersize", "-5", "-udpreceivebuffersize",
      "7"},
     0,
     {"prog", NUL, NUL, NUL, NUL, NUL, NUL},
     "",
     [](auto &o) {
         // Parsing stores the sizes as they come, even 99999 and -5. The limits on the packet size
         // are applied later, by the open, which knows the protocol and can ignore the size for
         // TCP.
         EXPECT_EQ(o.maxPacketSize, 99999);
         EXPECT_EQ(o.udpSendBufSize, -5);
         EXPECT_EQ(o.udpRecvBufSize, 7);
     }},
    {"timeout_not_a_number",
     {"prog", "-recv_timeout_secs", "abc"},
     -1,
     {"prog", "-recv_timeout_secs", "abc"},
     refusedInteger("-recv_timeout_secs", "abc"),
     [](auto &o) { EXPECT_EQ(o.isRecvTimeoutSet, 0); }},
    {"timeout_negative",
     {"prog", "-recv_timeout_secs", "-3"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) {
         // Negative timeouts have meanings of their own, so a separate flag records that one was
         // given. The number is kept as written and is resolved at the open.
         EXPECT_EQ(o.isRecvTimeoutSet, 1);
         EXPECT_EQ(o.recvTimeout, -3);
     }},
    {"program_name_not_reported",
     {"prog", "stray", "-Port", "1"},
     0,
     {"prog", "stray", "-Port", "1"},
     ignored("stray") + ignored("-Port") + ignored("1"),
     nullptr},
    {"dash_entry_at_index_0_reported",
     {"-x", "-port", "300"},
     0,
     {"-x", NUL, NUL},
     ignored("-x"),
     [](auto &o) { portIs(o, 300); }},
    {"option_at_index_0_taken",
     {"-port", "300"},
     0,
     {NUL, NUL},
     "",
     [](auto &o) { portIs(o, 300); }},
    {"null_entries_skipped",
     {"prog", NUL, "-port", "300", NUL},
     0,
     {"prog", NUL, NUL, NUL, NUL},
     "",
     [](auto &o) { portIs(o, 300); }},
    {"second_port_refused_after_a_good_one",
     {"prog", "-port", "0", "-port", "1"},
     -1,
     {"prog", NUL, NUL, "-port", "1"},
     refusedPort("1"),
     [](auto &o) { portIs(o, 0); }},
    {"peer_options",
     {"prog", "-peer_hostname", "127.0.0.1", "-peer_port", "40000"},
     0,
     {"prog", NUL, NUL, NUL, NUL},
     "",
     [](auto &o) {
         EXPECT_STREQ(o.peerHostname, "127.0.0.1");
         // The peer port follows another rule than -port: it runs from 1 to 65535, and 0 is
         // refused because a peer needs a real port to be reached at.
         EXPECT_EQ(o.peerPort, 40000);
     }},
    {"peer_port_0_refused",
     {"prog", "-peer_port", "0"},
     -1,
     {"prog", "-peer_port", "0"},
     refused("-peer_port", "0", "an integer from 1 to 65535"),
     [](auto &o) { EXPECT_EQ(o.peerPort, 0); }},
    {"peer_port_65536_refused",
     {"prog", "-peer_port", "65536"},
     -1,
     {"prog", "-peer_port", "65536"},
     refused("-peer_port", "65536", "an integer from 1 to 65535"),
     nullptr},
    {"client_socket_fd",
     {"prog", "-client_socket_fd", "7"},
     0,
     {"prog", NUL, NUL},
     "",
     [](auto &o) { EXPECT_EQ(o.clientSocketFd, 7); }},
    {"client_socket_fd_negative_refused",
     {"prog", "-client_socket_fd", "-2"},
     -1,
     {"prog", "-client_socket_fd", "-2"},
     refused("-client_socket_fd", "-2", "the number of an open socket"),
     [](auto &o) { EXPECT_EQ(o.clientSocketFd, -1); }},
    {"null_value_is_no_value",
     {"prog", "-port", NUL, "300"},
     0,
     {"prog", "-port", NUL, "300"},
     ignored("-port") + ignored("300"),
     [](auto &o) { portIs(o, TCPIP_DEFAULT_PORT); }},
};

void PrintTo(const OptionCase &c, std::ostream *os) { *os << c.name; }

class OptionTable : public ::testing::TestWithParam<OptionCase> {};

// Four results are checked for each row: the return value, the vector left behind, the output and,
// where the row has a check, the options.
TEST_P(OptionTable, ParsesAndLeavesTheRest) {
    const OptionCase &c = GetParam();
    ArgVector vector(c.args);
    TransportOptions options;
    // Has to come before the parse, which writes just the options it meets. Rows that expect
    // TCPIP_DEFAULT_PORT after a refused or missing value read what is set here.
    setDefaultTransportOptions(&options);
    CapturedStream out(1);
    int result = parseTransportOptions(vector.argc(), vector.argv(), &options);
    // Ends the capture before the first expectation, so that failure messages reach the real
    // standard output and do not mix with the text under test.
    std::string printed = out.take();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(vector.entries(), c.after);
    EXPECT_EQ(printed, c.output);
    // An empty std::function throws when it is called, so rows with a null check have to be
    // skipped.
    if (c.check) c.check(options);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionTable, ::testing::ValuesIn(optionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Options, NullOrEmptyVectorGivesTheDefaults) {
    TransportOptions options;
    setDefaultTransportOptions(&options);
    // The count of 3 does not match the null vector on purpose: the parser must look at the
    // pointer before it trusts the count. A negative count is no error either.
    EXPECT_EQ(parseTransportOptions(3, nullptr, &options), 0);
    EXPECT_EQ(parseTransportOptions(-1, nullptr, &options), 0);
    EXPECT_EQ(options.port, TCPIP_DEFAULT_PORT);
    EXPECT_EQ(options.protocol, PROTOCOL_TCP);
    EXPECT_EQ(options.maxPacketSize, UDP_MAX_PACKET_SIZE);
    EXPECT_EQ(options.udpSendBufSize, UDP_DEFAULT_SOCKET_BUFFER_SIZE);
    EXPECT_EQ(options.udpRecvBufSize, UDP_DEFAULT_SOCKET_BUFFER_SIZE);
    EXPECT_EQ(options.isClient, 0);
    EXPECT_EQ(options.isBlocking, 0);
    // Null means that no host name was given. An empty string would be a given name, and the open
    // fails on that one.
    EXPECT_EQ(options.hostname, nullptr);
    EXPECT_EQ(options.peerHostname, nullptr);
    EXPECT_EQ(options.peerPort, 0);
    // The mark for "not given" is -1, because 0 is a valid descriptor number.
    EXPECT_EQ(options.clientSocketFd, -1);
}

struct TimeoutCase {
    const char *name;
    bool client;
    std::vector<std::string> options;
    // The value the open stores in blockingRecvTimeout. According to the row names 0 polls, -1
    // waits forever, -3 stands for 10 ms and a positive number is in seconds.
    int expected;
};

// Without "-blocking 1" the result is 0 whatever timeout was given. With it, -3, -1, 0 and 7 are
// kept as they are, while -2 and -7 fall back to the default of the side: -1 for a server, 1 for a
// client. So a server given "-2" ends with -1 and a client given the same ends with 1.
const TimeoutCase timeoutCases[] = {
    {"not_blocking_ignores_timeout", false, {"-recv_timeout_secs", "5"}, 0},
    {"not_blocking_client", true, {"-blocking", "0", "-recv_timeout_secs", "5"}, 0},
    {"blocking_server_default", false, {"-blocking", "1"}, -1},
    {"blocking_client_default", true, {"-blocking", "1"}, 1},
    {"blocking_10ms", false, {"-blocking", "1", "-recv_timeout_secs", "-3"}, -3},
    {"blocking_forever", true, {"-blocking", "1", "-recv_timeout_secs", "-1"}, -1},
    {"blocking_poll", true, {"-blocking", "1", "-recv_timeout_secs", "0"}, 0},
    {"blocking_seconds", false, {"-blocking", "1", "-recv_timeout_secs", "7"}, 7},
    {"minus_2_server_default", false, {"-blocking", "1", "-recv_timeout_secs", "-2"}, -1},
    {"minus_2_client_default", true, {"-blocking", "1", "-recv_timeout_secs", "-2"}, 1},
    {"minus_7_server_default", false, {"-blocking", "1", "-recv_timeout_secs", "-7"}, -1},
    {"minus_7_client_default", true, {"-blocking", "1", "-recv_timeout_secs", "-7"}, 1},
};

void PrintTo(const TimeoutCase &c, std::ostream *os) { *os << c.name; }

class TimeoutTable : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutTable, ResolvesAtOpen) {
    const TimeoutCase &c = GetParam();
    TempFolder dir;
    int listenPort = 0;
    // Client rows need something to connect to. The kernel completes the connection from the
    // listen backlog, so nothing has to accept it.
    int listener = rawTcpListen(&listenPort);
    // The row is const, so the server branch extends a copy in a lambda that is called on the
    // spot. Port 0 lets the system pick a free port, which keeps the rows from colliding with each
    // other or with other programs.
    int id = c.client ? openClient(listenPort, c.options) : openWith([&] {
        auto args = c.options;
        args.insert(args.end(), {"-port", "0", "-server_info_file", dir.file("info")});
        return args;
    }());
    ASSERT_GE(id, 0);
    EXPECT_EQ(connectionTable[id].blockingRecvTimeout, c.expected);
    EXPECT_EQ(connectionTable[id].isServer, c.client ? 0 : 1);
    EXPECT_EQ(rtIOStreamClose(id), 0);
    close(listener);
}

INSTANTIATE_TEST_SUITE_P(Options, TimeoutTable, ::testing::ValuesIn(timeoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A timeout has no effect without -blocking, but its text is checked while parsing, before anyone
// asks whether it will be used. A bad one therefore fails the open in both modes.
TEST(Options, InvalidTimeoutFailsTheOpenEvenWhenNotBlocking) {
    TempFolder dir;
    int before = getConnectionID();
    CapturedStream out(1);
    int id = openWith(
        {"-port", "0", "-server_info_file", dir.file("info"), "-recv_timeout_secs", "abc"});
    EXPECT_EQ(out.take(), refusedInteger("-recv_timeout_secs", "abc"));
    EXPECT_EQ(id, -1);
    // The same id is next again, so the failed open did not keep its slot.
    EXPECT_EQ(getConnectionID(), before);
    // read_file gives an empty string for a missing file as well, so this holds whether the file
    // was never made or was left empty.
    EXPECT_EQ(read_file(dir.file("info")), "") << "no socket is set up after a refused option";
}

// Options that are valid one by one but not together, or that name an
// address that cannot be used, fail the open before any socket is set up:
// nothing is reported in the server info file.
struct CombinationCase {
    const char *name;
    std::vector<std::string> options;
    // The complete output of the failed open. One message and no more is expected, so the open
    // must stop at the first problem.
    std::string output;
};

// Rows without "-client 1" are servers. The peer options work as a pair and the message names the
// one that was given. A descriptor of 0 parses well and is refused for being on a server. Sizes
// -5, 9217 and 4 pass the parser too and are stopped by the checks of the open. The last two rows
// use an empty host name to make the address lookup fail.
const CombinationCase combinationCases[] = {
    {"peer_port_without_peer_hostname",
     {"-peer_port", "40000"},
     "The argument '-peer_port' passed to rtiostream_tcpip needs both -peer_hostname and "
     "-peer_port.\n"},
    {"peer_hostname_without_peer_port",
     {"-peer_hostname", "127.0.0.1"},
     "The argument '-peer_hostname' passed to rtiostream_tcpip needs both -peer_hostname and "
     "-peer_port.\n"},
    {"client_socket_fd_on_a_server",
     {"-client_socket_fd", "0"},
     "The argument '-client_socket_fd' passed to rtiostream_tcpip is for a client only.\n"},
    {"peer_on_a_client",
     {"-client", "1", "-peer_hostname", "127.0.0.1", "-peer_port", "40000"},
     "The argument '-peer_hostname' passed to rtiostream_tcpip is for a server only.\n"},
    {"negative_packet_size",
     {"-protocol", "UDP", "-udpmaxpacketsize", "-5"},
     "The value '-5' of the argument '-udpmaxpacketsize' passed to rtiostream_tcpip is not "
     "valid: expected a size from 0 to 9216.\n"},
    {"packet_size_above_the_limit",
     {"-protocol", "UDP", "-udpmaxpacketsize", "9217"},
     "initConnectionData: udpmaxpacketsize must be less than 9216\n"},
    {"packet_size_without_room_for_the_sequence_number",
     {"-protocol", "UDP_PACKET_LOSS_DETECTION", "-udpmaxpacketsize", "4"},
     "initConnectionData: udpmaxpacketsize must be larger than 4\n"},
    {"bind_address_that_cannot_be_resolved", {"-hostname", ""}, "gethostbyname() call failed.\n"},
    {"peer_address_that_cannot_be_resolved",
     {"-peer_hostname", "", "-peer_port", "40000"},
     "gethostbyname() call failed.\n"},
};

void PrintTo(const CombinationCase &c, std::ostream *os) { *os << c.name; }

class CombinationTable : public ::testing::TestWithParam<CombinationCase> {};

TEST_P(CombinationTable, FailsTheOpenBeforeAnyPortIsReported) {
    const CombinationCase &c = GetParam();
    TempFolder dir;
    int before = getConnectionID();
    // Taken before the capture starts, so that the later comparison shows a socket left open by
    // the failed call.
    int fds = openFileDescriptors();
    auto args = c.options;
    // The added options are valid by themselves, so the failure comes from the row's own. The info
    // file is what would give away an open that bound a port and reported it before failing.
    args.insert(args.end(), {"-port", "0", "-server_info_file", dir.file("info")});
    CapturedStream out(1);
    int id = openWith(args);
    EXPECT_EQ(out.take(), c.output);
    EXPECT_EQ(id, -1);
    EXPECT_EQ(getConnectionID(), before);
    EXPECT_EQ(openFileDescriptors(), fds);
    EXPECT_EQ(read_file(dir.file("info")), "") << "a port was reported for an open that failed";
}

INSTANTIATE_TEST_SUITE_P(Options, CombinationTable, ::testing::ValuesIn(combinationCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
