// The XIL application when its resources are refused or crowded: the port taken, a server info
// file it cannot write, a host whose temporary folder does not exist, and 50 extra connections
// beside its host. Each refusal is a clear message and exit status 1; the crowd changes nothing
// for the host the application serves.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Quillet.h"
#include "child_process.h"
#include "e2e_support.h"
#include "float_bits.h"

namespace robustness {
namespace {

using xiltest::Bytes;
using xiltest::HostLink;
using xiltest::Protocol;
using xiltest::QuilletProcess;

// A socket holding a port on all addresses, as another program would (no SO_REUSEADDR).
struct PortHolder {
    int sock = -1;
    // Stays 0 when bind fails, which is how a test sees that no port is held.
    uint16_t port = 0;
    // type is SOCK_STREAM or SOCK_DGRAM. sin_port is left 0, so the kernel picks a free port, and
    // getsockname then reads back which one.
    explicit PortHolder(int type) {
        sock = socket(AF_INET, type, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return;
        // Only a stream socket can listen. On Linux a listening socket keeps its port from a
        // second bind even if the newcomer sets SO_REUSEADDR.
        if (type == SOCK_STREAM) listen(sock, 1);
        socklen_t length = sizeof address;
        getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~PortHolder() { close(sock); }
};

class PortInUse : public ::testing::TestWithParam<Protocol> {};

TEST_P(PortInUse, EndsTheApplicationWithTheReason) {
    // TCP and UDP ports are separate, so the holder needs the socket type the application will
    // use; both UDP variants take a datagram socket. The holder is declared before the application
    // so that the port stays taken until the application is gone.
    PortHolder holder(GetParam() == Protocol::TCP ? SOCK_STREAM : SOCK_DGRAM);
    ASSERT_GT(holder.port, 0);
    QuilletProcess app(
        ROBUSTNESS_QUILLET,
        {"-port", std::to_string(holder.port), "-protocol", xiltest::protocolOption(GetParam())},
        false);
    auto status = app.waitExit(20s);
    ASSERT_TRUE(status) << "the application did not end";
    // The code counts only together with exited, so an end that was not a normal exit fails here
    // whatever its code.
    EXPECT_TRUE(status->exited && status->code == 1) << *status;
    EXPECT_NE(app.standardOutput().find("bind() call failed: Address already in use"),
              std::string::npos)
        << app.diagnostics();
}

// Each protocol becomes a test of its own, named by protocolName, so a failure shows which one it
// was.
INSTANTIATE_TEST_SUITE_P(Robustness, PortInUse,
                         ::testing::Values(Protocol::TCP, Protocol::UDP,
                                           Protocol::UDPLossDetection),
                         [](const auto &info) { return xiltest::protocolName(info.param); });

// name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores; message is looked for as a part of standard error.
struct InfoFileCase {
    const char *name;
    const char *path;
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const InfoFileCase &c, std::ostream *os) { *os << c.name; }

// The two cases fail at different points: the missing folder already at opening, while /dev/full
// opens normally and refuses the data written to it with ENOSPC.
const InfoFileCase kInfoFiles[] = {
    {"missing_folder", "/nonexistent-robustness-folder/server_info",
     "Unable to open output file to write server port number: No such file or directory"},
    {"full_disk", "/dev/full",
     "Unable to write server port number to output file: No space left on device"},
};

class UnwritableServerInfoFile : public ::testing::TestWithParam<InfoFileCase> {};

TEST_P(UnwritableServerInfoFile, EndsTheApplicationWithTheReason) {
    QuilletProcess app(ROBUSTNESS_QUILLET, {"-port", "0", "-server_info_file", GetParam().path},
                       false);
    auto status = app.waitExit(20s);
    ASSERT_TRUE(status) << "the application did not end";
    EXPECT_TRUE(status->exited && status->code == 1) << *status;
    // This reason is expected on standard error, unlike the bind failure above, which is looked
    // for on standard output.
    EXPECT_NE(app.standardError().find(GetParam().message), std::string::npos) << app.diagnostics();
}

INSTANTIATE_TEST_SUITE_P(Robustness, UnwritableServerInfoFile, ::testing::ValuesIn(kInfoFiles),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HostTemporaryFolder, MissingFolderFailsTheSilRunBeforeAnythingStarts) {
    // This must come before the spawn: an application orphaned by qsim's end is then handed to
    // this process, where the childrenOf check at the end can find it.
    becomeSubreaper();
    auto qsim =
        ChildProcess::spawn(ROBUSTNESS_QSIM, {"run", "--mode", "sil", "--stop-time", "0.01"},
                            {"TMPDIR=/nonexistent-robustness-folder"});
    ASSERT_TRUE(qsim && qsim->waitExit(30s));
    EXPECT_EQ(qsim->exitCode(), 1);
    EXPECT_NE(qsim->err().find("mkdtemp() for its private folder: No such file or directory"),
              std::string::npos)
        << qsim->err();
    // Checked only after qsim has ended, so an application it had started and left behind would
    // show up here as a child of the test.
    EXPECT_TRUE(childrenOf(getpid(), ROBUSTNESS_QUILLET).empty());
}

using qsim::testing::bitsOf;

// A TCP connect that does not wait: the application never accepts these, and once its small
// listen queue is full the kernel would keep a blocking connect waiting.
int connectWithoutWaiting(uint16_t port) {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result is ignored on purpose: a non-blocking connect normally returns -1 with
    // EINPROGRESS while the handshake goes on in the kernel.
    connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address);
    return sock;
}

TEST(FiftyOneConnections, TheFirstIsServedBitForBitAndTheOthersChangeNothing) {
    QuilletProcess app(ROBUSTNESS_QUILLET, {"-blocking", "1"});
    auto port = app.waitForPort();
    ASSERT_TRUE(port) << app.diagnostics();
    // The host connects before the crowd, so it is first in the queue and is the connection the
    // application accepts.
    HostLink host(Protocol::TCP, *port);
    std::vector<int> crowd;
    // The sockets are kept open to the end of the test, so the crowd is there during the whole
    // exchange and the shutdown.
    for (int i = 0; i < 50; ++i) crowd.push_back(connectWithoutWaiting(*port));

    host.sendMessage(xiltest::command(0, 0));
    auto report = host.receive(xiltest::kReportMessages.size());
    ASSERT_TRUE(report) << app.diagnostics();
    EXPECT_EQ(*report, xiltest::kReportMessages);
    EXPECT_EQ(host.receiveMessage(), xiltest::response({6, 1, 4}));
    for (float u : {0.5f, -2.75f, 3.0f}) {
        host.sendMessage(xiltest::stepCommand(u));
        auto reply = host.receiveMessage();
        // The size is checked before the value is read: the float's four bytes start at offset 7,
        // and 7 + 4 = 11.
        ASSERT_TRUE(reply && reply->size() == 11) << app.diagnostics();
        // The test calls the model's own function for the expected value, so the bits must match
        // exactly and no tolerance is needed.
        EXPECT_EQ(bitsOf(xiltest::bytesFloat(reply->data() + 7)), bitsOf(custom_output_fcn(u)));
    }
    host.sendMessage({10});
    EXPECT_EQ(host.receiveMessage(), xiltest::response({0, 8}));
    host.close();
    // The crowd is still connected here, so the application has to end because its host closed,
    // not because every connection is gone.
    auto status = app.waitExit(20s);
    ASSERT_TRUE(status) << "the application did not end after its host closed";
    EXPECT_TRUE(status->exited && status->code == 0) << *status << app.diagnostics();
    for (int sock : crowd) close(sock);
}

}  // namespace
}  // namespace robustness
