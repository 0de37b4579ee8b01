// The private link that carries a bare-metal target's XIL stream: two loopback sockets paired
// with each other and nobody else, the host end taken by the host's transport as a client that
// is connected already.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/xil/application_registry.h"
#include "host/xil/pil_launch.h"
#include "rtiostream.h"

namespace {

using qsim::xil::SerialLink;

// Asks the kernel who is at the other end of fd. sin_port comes in network byte order, so ntohs
// makes it comparable with the ports in SerialLink. If the call fails, a stays zeroed and the
// result is 0.
unsigned peerPort(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    EXPECT_EQ(getpeername(fd, reinterpret_cast<sockaddr *>(&a), &n), 0);
    return ntohs(a.sin_port);
}

// ADD_FAILURE is used because an ASSERT macro returns without a value and so cannot stand in a
// function that returns a link. The caller goes on with a default link, already marked as failed.
SerialLink connectedLink() {
    auto linked = qsim::xil::connectSerialLink(std::chrono::seconds(5));
    if (!linked.ok()) {
        ADD_FAILURE() << linked.error().id;
        return {};
    }
    return linked.value();
}

// Hands the transport the connected host end together with the peer port it is to expect; the
// result is the stream id, or -1 when refused.
int openClient(const SerialLink &link, unsigned port) {
    std::vector<std::string> args = {"-client",
                                     "1",
                                     "-hostname",
                                     "127.0.0.1",
                                     "-port",
                                     std::to_string(port),
                                     "-client_socket_fd",
                                     std::to_string(link.hostEnd)};
    std::vector<void *> argv;
    // argv points into the strings of args, so it is filled only once args is complete: a later
    // push into args could move the strings. Both live until rtIOStreamOpen has returned.
    for (std::string &a : args) argv.push_back(a.data());
    return rtIOStreamOpen(static_cast<int>(argv.size()), argv.data());
}

TEST(SerialLink, TheTwoEndsArePairedWithEachOther) {
    const SerialLink link = connectedLink();
    ASSERT_GE(link.hostEnd, 0);
    EXPECT_EQ(peerPort(link.hostEnd), link.targetPort);
    EXPECT_EQ(peerPort(link.targetEnd), link.hostPort);
    const char byte = 'q';
    ASSERT_EQ(write(link.hostEnd, &byte, 1), 1);
    char got = 0;
    ASSERT_EQ(read(link.targetEnd, &got, 1), 1);
    EXPECT_EQ(got, 'q');
    close(link.hostEnd);
    close(link.targetEnd);
}

TEST(SerialLink, TheHostTransportTakesTheConnectedHostEnd) {
    const SerialLink link = connectedLink();
    const int id = openClient(link, link.targetPort);
    ASSERT_GE(id, 0);
    const unsigned char message[] = {1, 2, 3, 4, 5};
    size_t sent = 0;
    ASSERT_EQ(rtIOStreamSend(id, message, sizeof message, &sent), 0);
    ASSERT_EQ(sent, sizeof message);
    unsigned char got[5] = {};
    size_t total = 0;
    // A stream socket may deliver the five bytes in several pieces, so reading goes on from got +
    // total. End of stream (0) or an error (-1) ends the test instead of looping forever.
    while (total < sizeof got) {
        const ssize_t n = read(link.targetEnd, got + total, sizeof got - total);
        ASSERT_GT(n, 0);
        total += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::vector<unsigned char>(got, got + 5),
              std::vector<unsigned char>(message, message + 5));
    EXPECT_EQ(rtIOStreamClose(id), 0);
    close(link.hostEnd);
    close(link.targetEnd);
}

TEST(SerialLink, AConnectedSocketWithAnotherPeerIsRefused) {
    const SerialLink link = connectedLink();
    // Any port but the real peer's will do: 40000 becomes 40001, while 65535 becomes 1 because
    // 65536 is no port number.
    EXPECT_EQ(openClient(link, link.targetPort == 65535 ? 1 : link.targetPort + 1), -1);
    close(link.hostEnd);
    close(link.targetEnd);
}

// Bytes the target sends after its response wait on the link's host end: the check for bytes
// that no command asked for sees them there as on a socket.
TEST(SerialLink, BytesWaitingOnTheHostEndAreSeenAsPending) {
    using qsim::xil::ApplicationRegistry;
    const SerialLink link = connectedLink();
    qsim::xil::ApplicationSession session;
    // The descriptor goes into a UniqueFd, which is why the test closes only the target end
    // itself.
    session.hostEnd =
        qsim::xil::HostEnd::connected(qsim::xil::UniqueFd(link.hostEnd), link.targetPort);
    const int context = 0;  // any address no other session uses
    ApplicationRegistry &registry = ApplicationRegistry::instance();
    ASSERT_TRUE(registry.add({&context, "serial"}, session));
    const auto inputPending = registry.inputProbe(&context);
    // Checked before the write, so that the later true can only come from the extra byte.
    EXPECT_FALSE(inputPending());
    const char extra = 1;
    ASSERT_EQ(write(link.targetEnd, &extra, 1), 1);
    EXPECT_TRUE(inputPending());
    // The key holds the address of a local variable, so the entry is taken out before context goes
    // out of scope.
    registry.take({&context, "serial"});
    close(link.targetEnd);
}

}  // namespace
