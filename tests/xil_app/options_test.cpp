// Options the transport rejects, or a port it cannot use, end the program
// with status 1 before it serves anything.
#include "e2e_support.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include "rtiostream_defaults.h"

namespace xiltest {
namespace {

// Both tables of refused starts use this type, but they fill arguments differently: either a ready
// command line, or a protocol name followed by a packet size that the test puts behind their
// options.
struct BadStart {
    const char *what;
    std::vector<std::string> arguments;
    std::string says;  // what the program's output says about the refusal
};

// Ends with status 1 having reported no port, neither on standard output nor
// in the server info file given with the arguments.
void expectRefusedStart(const std::vector<std::string> &arguments, const std::string &says = "") {
    // With false, no "-port 0" or "-server_info_file" is put in front, so the program sees exactly
    // the case's own arguments.
    QuilletProcess process(QUILLET_PROGRAM, arguments, false);
    auto status = process.waitExit();
    // A failed ASSERT here returns from this helper only, so the caller goes on with its next case
    // or its cleanup.
    ASSERT_TRUE(status) << "the program did not end\n" << process.diagnostics();
    EXPECT_TRUE(status->exited && status->code == 1) << *status << "\n" << process.diagnostics();
    EXPECT_EQ(process.standardOutput().find("Server Port Number"), std::string::npos)
        << process.diagnostics();
    // The text may be on either output stream. An empty says is found at position 0, so callers
    // that leave it out check only the exit status and the missing port line.
    EXPECT_NE((process.standardOutput() + process.standardError()).find(says), std::string::npos)
        << process.diagnostics();
}

// Builds the message up to "expected " and stops there, so the cases don't depend on how the valid
// values are described. For example, refused("-port", "100") gives "The value '100' of the
// argument '-port' passed to rtiostream_tcpip is not valid: expected ".
std::string refused(const std::string &option, const std::string &value) {
    return "The value '" + value + "' of the argument '" + option +
           "' passed to rtiostream_tcpip is not valid: expected ";
}

TEST(StartUp, RejectedOptionsEndWithStatusOneNamingOptionAndValue) {
    // Apart from the cases about the port itself, each one passes the valid "-port 0", so the
    // refusal can only come from the other option. The repeated port shows that a good first value
    // doesn't hide a bad second one.
    const BadStart cases[] = {
        {"port below 255", {"-port", "100", "-blocking", "1"}, refused("-port", "100")},
        {"port above 65535", {"-port", "65536"}, refused("-port", "65536")},
        {"port negative", {"-port", "-1"}, refused("-port", "-1")},
        {"port not a number", {"-port", "abc"}, refused("-port", "abc")},
        {"port with trailing text", {"-port", "0x"}, refused("-port", "0x")},
        {"a second port that is refused", {"-port", "0", "-port", "1"}, refused("-port", "1")},
        {"unknown protocol", {"-port", "0", "-protocol", "SCTP"}, refused("-protocol", "SCTP")},
        {"protocol in lower case", {"-port", "0", "-protocol", "tcp"}, refused("-protocol", "tcp")},
        {"timeout not a number",
         {"-port", "0", "-recv_timeout_secs", "soon"},
         refused("-recv_timeout_secs", "soon")},
        {"peer port without peer address",
         {"-port", "0", "-peer_port", "4000"},
         "'-peer_port' passed to rtiostream_tcpip needs both -peer_hostname and -peer_port"},
        {"server info file cannot be written",
         {"-port", "0", "-server_info_file", "/nonexistent-dir/server_info"},
         "Unable to open output file"},
    };
    for (const BadStart &c : cases) {
        SCOPED_TRACE(c.what);
        expectRefusedStart(c.arguments, c.says);
    }
}

// Every option is checked before a port is reported: the host must never
// see a port for a program that then refuses to start.
TEST(StartUp, PacketSizesAreRefusedBeforeThePortIsReported) {
    // Here arguments holds the protocol and the size. A size of 4 is refused with loss detection
    // because the sequence number in front of each datagram already takes 4 bytes, leaving none
    // for the stream.
    const BadStart cases[] = {
        {"larger than a datagram", {"UDP", "9217"}, "udpmaxpacketsize must be less than 9216"},
        {"no room for the sequence number",
         {"UDP_PACKET_LOSS_DETECTION", "4"},
         "udpmaxpacketsize must be larger than 4"},
        {"negative", {"UDP", "-5"}, refused("-udpmaxpacketsize", "-5")},
    };
    for (const BadStart &c : cases) {
        SCOPED_TRACE(c.what);
        // The server info file is left on, which also supplies "-port 0": the port is valid, and a
        // report made too early would show up in that file.
        QuilletProcess process(QUILLET_PROGRAM,
                               {"-protocol", c.arguments[0], "-udpmaxpacketsize", c.arguments[1]});
        auto status = process.waitExit();
        ASSERT_TRUE(status) << "the program did not end\n" << process.diagnostics();
        EXPECT_TRUE(status->exited && status->code == 1) << *status;
        // A file that was never created also reads as an empty string.
        EXPECT_EQ(process.serverInfo(), "") << "a port was reported";
        EXPECT_NE(process.standardOutput().find(c.says), std::string::npos)
            << process.diagnostics();
    }
}

TEST(StartUp, HelpPrintsTheOptionsAndExitsZero) {
    for (const char *help : {"--help", "-help"}) {
        SCOPED_TRACE(help);
        // The help option must be the only argument, so the server info options are left out.
        QuilletProcess process(QUILLET_PROGRAM, {help}, false);
        auto status = process.waitExit();
        ASSERT_TRUE(status) << "the program did not end\n" << process.diagnostics();
        EXPECT_TRUE(status->exited && status->code == 0) << *status;
        const std::string usage = process.standardOutput();
        for (const char *option :
             {"-protocol", "-port", "-server_info_file", "-hostname", "-peer_hostname",
              "-peer_port", "-client_socket_fd", "-blocking", "-recv_timeout_secs", "-verbose",
              "-udpmaxpacketsize", "0.0.0.0"}) {
            EXPECT_NE(usage.find(option), std::string::npos) << option << " missing\n" << usage;
        }
        // The defaults it states are the ones the transport applies.
        for (const std::string &stated :
             {"default " + std::to_string(TCPIP_DEFAULT_PORT) + "\n",
              "at most " + std::to_string(UDP_MAX_PACKET_SIZE) + " (the default)\n",
              "default " + std::to_string(UDP_DEFAULT_SOCKET_BUFFER_SIZE) + "\n"}) {
            // The line break at the end of each text keeps a default from matching the start of a
            // longer number.
            EXPECT_NE(usage.find(stated), std::string::npos) << stated << " missing\n" << usage;
        }
    }
}

// A port another socket holds cannot be bound.
TEST(StartUp, PortInUseEndsWithStatusOne) {
    // TCP and UDP ports are separate, so the holder must be of the type the program will bind.
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        SCOPED_TRACE(type == SOCK_STREAM ? "TCP" : "UDP");
        int holder = socket(AF_INET, type, 0);
        ASSERT_GE(holder, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // The port in address is still 0, so the system picks a free one, and INADDR_ANY holds it
        // on every local address.
        ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        if (type == SOCK_STREAM) {
            ASSERT_EQ(listen(holder, 1), 0);
        }
        socklen_t length = sizeof address;
        // Replaces the 0 in address with the port that was picked.
        ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const std::string port = std::to_string(ntohs(address.sin_port));
        expectRefusedStart(
            {"-port", port, "-blocking", "1", "-protocol", type == SOCK_STREAM ? "TCP" : "UDP"});
        // The holder may only be closed now: expectRefusedStart has waited for the program, which
        // had to find the port taken.
        close(holder);
    }
}

}  // namespace
}  // namespace xiltest
