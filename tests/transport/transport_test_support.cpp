#include "transport_test_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace transport_test {

// Redirects the descriptor itself, so output is caught however it is written. The flush comes
// first, or text buffered earlier would land in the capture. A failed tmpfile throws before the
// descriptor is touched.
CapturedStream::CapturedStream(int fd) : fd_(fd) {
    fflush(fd == 1 ? stdout : stderr);
    file_ = tmpfile();
    if (file_ == nullptr) throw std::runtime_error("tmpfile failed");
    saved_ = dup(fd);
    dup2(fileno(file_), fd);
}

// Restores the stream when the test has not called take; the text is then dropped.
CapturedStream::~CapturedStream() { take(); }

std::string CapturedStream::take() {
    // After the first call there is nothing left to restore, so further calls return an empty
    // string.
    if (saved_ < 0) return {};
    // Must come before the restore, or text still in the stdio buffer would go to the real output.
    fflush(fd_ == 1 ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    std::string text;
    // The redirected descriptor shares its file offset with file_, so reading would otherwise
    // begin at the end of the written text.
    rewind(file_);
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file_)) > 0) text.append(chunk, n);
    fclose(file_);
    file_ = nullptr;
    return text;
}

ArgVector::ArgVector(std::vector<std::optional<std::string>> entries) {
    // The pointers refer into these strings, and short strings keep their characters inside the
    // object. Growing the vector would move them and leave the pointers dangling.
    storage_.reserve(entries.size());
    for (auto &entry : entries) {
        storage_.push_back(entry.value_or(""));
        // A missing entry becomes a null pointer; its empty string only fills the slot.
        pointers_.push_back(entry ? static_cast<void *>(storage_.back().data()) : nullptr);
    }
}

// Reads through the pointer array and not storage_, so it shows entries a callee has changed or
// set to null.
std::vector<std::optional<std::string>> ArgVector::entries() const {
    std::vector<std::optional<std::string>> out;
    for (void *p : pointers_) {
        if (p == nullptr)
            out.emplace_back(std::nullopt);
        else
            out.emplace_back(std::string(static_cast<const char *>(p)));
    }
    return out;
}

// A file that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

int openFileDescriptors() {
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    while (dirent *entry = readdir(dir)) {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count - 1;  // the directory stream itself
}

// The transport borrows strings of the vector (the server info file) for the
// connection's life, so the vectors stay alive until the program ends.
static ArgVector &keptVector(const std::vector<std::string> &args) {
    // A deque, because adding at its end leaves existing elements in place, so earlier argument
    // pointers stay valid.
    static std::deque<ArgVector> kept;
    // The first entry takes the place of the program name, as in argv.
    std::vector<std::optional<std::string>> entries{std::string("transport_tests")};
    for (const auto &a : args) entries.emplace_back(a);
    return kept.emplace_back(entries);
}

int openWith(const std::vector<std::string> &args) {
    ArgVector &vector = keptVector(args);
    return rtIOStreamOpen(vector.argc(), vector.argv());
}

int openServer(const TempFolder &dir, const std::vector<std::string> &extra, int *port) {
    static int counter = 0;
    std::string info = dir.file("server_info_" + std::to_string(++counter) + ".txt");
    std::vector<std::string> args{"-port", "0", "-server_info_file", info};
    args.insert(args.end(), extra.begin(), extra.end());
    int id = openWith(args);
    *port = lastReportedPort(read_file(info)).value_or(-1);
    return id;
}

int openClient(int port, const std::vector<std::string> &extra) {
    std::vector<std::string> args{"-client",   "1",     "-hostname",
                                  "127.0.0.1", "-port", std::to_string(port)};
    args.insert(args.end(), extra.begin(), extra.end());
    return openWith(args);
}

// A recv with no data fails after 5 seconds instead of blocking the test for good.
static void limitReceiveWait(int sock) {
    timeval limit{5, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Port 0 asks the kernel to pick a free one when the address is used in bind.
static sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

static int boundPort(int sock) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    return ntohs(address.sin_port);
}

// For a datagram socket, connect only fixes the remote address and sends nothing, so it succeeds
// even when nobody is bound there.
static int rawConnect(int type, int port) {
    int sock = socket(AF_INET, type, 0);
    limitReceiveWait(sock);
    sockaddr_in address = loopback(port);
    if (connect(sock, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

int rawTcpConnect(int port) { return rawConnect(SOCK_STREAM, port); }
int rawUdpConnect(int port) { return rawConnect(SOCK_DGRAM, port); }

int rawUdpBind(int *port) {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    limitReceiveWait(sock);
    sockaddr_in address = loopback(0);
    bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address);
    *port = boundPort(sock);
    return sock;
}

// Listening starts before the return, so a client can connect before the test calls accept.
int rawTcpListen(int *port) {
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(sock, 4);
    *port = boundPort(sock);
    return sock;
}

// Returns -1 and leaves *port unset when the address cannot be bound.
int rawBound(int type, const char *address, int *port) {
    int sock = socket(AF_INET, type, 0);
    limitReceiveWait(sock);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    inet_pton(AF_INET, address, &bound.sin_addr);
    if (bind(sock, reinterpret_cast<sockaddr *>(&bound), sizeof bound) != 0) {
        close(sock);
        return -1;
    }
    *port = boundPort(sock);
    return sock;
}

bool rawConnectTo(int sock, const char *address, int port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &to.sin_addr);
    return connect(sock, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0;
}

// The port is released again before the return, so it is free but not reserved for the caller.
int freePort(int type) {
    int sock = socket(AF_INET, type, 0);
    sockaddr_in address = loopback(0);
    bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address);
    int port = boundPort(sock);
    close(sock);
    return port;
}

// Loops because a stream socket may take only part of the data. MSG_NOSIGNAL turns a closed peer
// into a false result, where SIGPIPE would end the test program.
bool rawSendAll(int sock, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = send(sock, p, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Makes a single recv call. An error, a timeout, a closed peer and an empty datagram all give an
// empty string.
std::string rawRecv(int sock, size_t max) {
    std::string data(max, '\0');
    ssize_t n = recv(sock, data.data(), max, 0);
    data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return data;
}

// Puts the number in front of the payload, lowest byte first: 41 becomes 41, 0, 0, 0.
std::vector<uint8_t> withSeqNum(uint32_t number, const std::string &payload) {
    std::vector<uint8_t> datagram(UDP_SEQ_NUM_SIZE + payload.size());
    for (int i = 0; i < UDP_SEQ_NUM_SIZE; ++i)
        datagram[i] = static_cast<uint8_t>(number >> (8 * i));
    std::copy(payload.begin(), payload.end(), datagram.begin() + UDP_SEQ_NUM_SIZE);
    return datagram;
}

// Uses the steady clock, so changes to the system time do not disturb the waits. Only differences
// between two values mean anything.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double secondsSince(double start) { return nowSeconds() - start; }

// Repeats because a send can succeed with fewer bytes, or none while there is no peer, and gives
// up after 10 seconds. Over UDP each round that sends is a datagram of its own. Empty data returns
// true without a call.
bool sendAll(int id, const std::string &data) {
    size_t done = 0;
    double start = nowSeconds();
    while (done < data.size() && secondsSince(start) < 10) {
        size_t sent = 0;
        if (rtIOStreamSend(id, data.data() + done, data.size() - done, &sent) != 0) return false;
        done += sent;
    }
    return done == data.size();
}

// Asks only for what is still missing, so later bytes are left for the next receive. On an error
// or after 10 seconds it returns what has arrived, which the caller's comparison then shows as too
// short.
std::string recvExactly(int id, size_t size) {
    std::string data(size, '\0');
    size_t done = 0;
    double start = nowSeconds();
    while (done < size && secondsSince(start) < 10) {
        size_t got = 0;
        if (rtIOStreamRecv(id, data.data() + done, size - done, &got) != 0) break;
        done += got;
    }
    data.resize(done);
    return data;
}

}  // namespace transport_test
