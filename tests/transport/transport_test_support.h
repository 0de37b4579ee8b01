// Helpers for the transport tests: captured standard streams, argument
// vectors, temporary files, raw loopback sockets and servers on port 0.
#ifndef QUILLET_TESTS_TRANSPORT_TRANSPORT_TEST_SUPPORT_H
#define QUILLET_TESTS_TRANSPORT_TRANSPORT_TEST_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include "rtiostream_internal.h"
#include "rtiostream_peer.h"
}

#include "reported_ports.h"
#include "temp_folder.h"

namespace transport_test {

using qsim::testing::lastReportedPort;
using qsim::testing::reportedPorts;
using qsim::testing::TempFolder;

// Redirects one standard stream (stdout or stderr) into a temporary file
// until take() is called, which restores it and returns what was written.
class CapturedStream {
public:
    explicit CapturedStream(int fd);
    ~CapturedStream();
    std::string take();

private:
    int fd_;
    int saved_ = -1;
    FILE *file_ = nullptr;
};

// An argument vector whose entries the transport may replace by null.
class ArgVector {
public:
    explicit ArgVector(std::vector<std::optional<std::string>> entries);
    ArgVector(const ArgVector &) = delete;  // entries point into its own storage
    int argc() const { return static_cast<int>(pointers_.size()); }
    void **argv() { return pointers_.data(); }
    // Entries after parsing: std::nullopt where the transport put null.
    std::vector<std::optional<std::string>> entries() const;

private:
    std::vector<std::string> storage_;
    std::vector<void *> pointers_;
};

std::string read_file(const std::string &path);
void writeFile(const std::string &path, const std::string &content);
int openFileDescriptors();

// Opens a transport server on port 0 with a server info file; returns the id
// and sets port. Extra options are appended to the command line.
int openServer(const TempFolder &dir, const std::vector<std::string> &extra, int *port);
// Opens a transport client to 127.0.0.1:port with the extra options.
int openClient(int port, const std::vector<std::string> &extra);
int openWith(const std::vector<std::string> &args);

// Raw peers on 127.0.0.1 with a 5 s receive limit, so no test can hang.
int rawTcpConnect(int port);
int rawUdpConnect(int port);
int rawUdpBind(int *port);
int rawTcpListen(int *port);
// A socket of type bound to address:0 (port set to the bound port), and a
// connect of such a socket to address:port; both with the 5 s receive limit.
int rawBound(int type, const char *address, int *port);
bool rawConnectTo(int sock, const char *address, int port);
// A port that was free a moment ago (bound on port 0, then released).
int freePort(int type);
bool rawSendAll(int sock, const void *data, size_t size);
std::string rawRecv(int sock, size_t max = 65536);
std::vector<uint8_t> withSeqNum(uint32_t number, const std::string &payload);

// Loops rtIOStreamSend/rtIOStreamRecv until all bytes moved or a bounded
// number of calls passed.
bool sendAll(int id, const std::string &data);
std::string recvExactly(int id, size_t size);

double secondsSince(double start);
double nowSeconds();

}  // namespace transport_test

#endif  // QUILLET_TESTS_TRANSPORT_TRANSPORT_TEST_SUPPORT_H
