// Options the transport rejects, or a port it cannot use, end the program
// with status 1 before it serves anything.
#include "e2e_support.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace xiltest {
namespace {

struct BadStart {
    const char *what;
    std::vector<std::string> arguments;
    bool portReported = false;  // the check that fails comes after the port report
};

void expectRefusedStart(const std::vector<std::string> &arguments, bool portReported = false) {
    QuilletProcess process(QUILLET_PROGRAM, arguments, false);
    auto status = process.waitExit();
    ASSERT_TRUE(status) << "the program did not end\n" << process.diagnostics();
    EXPECT_TRUE(status->exited && status->code == 1) << *status << "\n" << process.diagnostics();
    if (!portReported) {
        EXPECT_EQ(process.standardOutput().find("Server Port Number"), std::string::npos)
            << process.diagnostics();
    }
}

TEST(StartUp, RejectedOptionsEndWithStatusOne) {
    const BadStart cases[] = {
        {"port below 255", {"-port", "100", "-blocking", "1"}},
        {"port above 65535", {"-port", "70000"}},
        {"port not a number", {"-port", "abc"}},
        {"port with trailing text", {"-port", "0x"}},
        {"unknown protocol", {"-port", "0", "-protocol", "SCTP"}},
        {"timeout not a number", {"-port", "0", "-recv_timeout_secs", "soon"}},
        {"UDP packets too large",
         {"-port", "0", "-protocol", "UDP", "-udpmaxpacketsize", "10000"},
         true},
        {"server info file cannot be written",
         {"-port", "0", "-server_info_file", "/nonexistent-dir/server_info"}},
    };
    for (const BadStart &c : cases) {
        SCOPED_TRACE(c.what);
        expectRefusedStart(c.arguments, c.portReported);
    }
}

// A port another socket holds cannot be bound.
TEST(StartUp, PortInUseEndsWithStatusOne) {
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        SCOPED_TRACE(type == SOCK_STREAM ? "TCP" : "UDP");
        int holder = socket(AF_INET, type, 0);
        ASSERT_GE(holder, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        if (type == SOCK_STREAM) {
            ASSERT_EQ(listen(holder, 1), 0);
        }
        socklen_t length = sizeof address;
        ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const std::string port = std::to_string(ntohs(address.sin_port));
        expectRefusedStart(
            {"-port", port, "-blocking", "1", "-protocol", type == SOCK_STREAM ? "TCP" : "UDP"});
        close(holder);
    }
}

}  // namespace
}  // namespace xiltest
