// The shared library as the host side sees it: loaded by name, exporting the
// four rtIOStream functions and nothing else of the transport.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "reported_ports.h"
#include "temp_folder.h"

namespace {

// Holds the library open for one test. The destructor also runs when a failed ASSERT returns
// early, and it skips a null handle. RTLD_NOW makes an unresolved function fail at the load, not
// at its first call.
struct Library {
    void *handle = dlopen(RTIOSTREAM_SHARED_LIB, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle) dlclose(handle);
    }
};

TEST(SharedLibrary, ExportsOnlyTheStreamFunctions) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    for (const char *name :
         {"rtIOStreamOpen", "rtIOStreamSend", "rtIOStreamRecv", "rtIOStreamClose"})
        EXPECT_NE(dlsym(lib.handle, name), nullptr) << name;
    // The other tests use these names by linking the transport in. dlsym on the handle also
    // searches the library's dependencies, so null means that none of those export the name
    // either.
    for (const char *name : {"connectionTable", "parseTransportOptions", "initConnectionData",
                             "openServerSocket", "recvAsServer", "rtIOStreamPeerState"})
        EXPECT_EQ(dlsym(lib.handle, name), nullptr) << name;
}

TEST(SharedLibrary, ServesAStreamOnItsOwn) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    using Open = int (*)(int, void **);
    using Send = int (*)(int, const void *, size_t, size_t *);
    using Recv = int (*)(int, void *, size_t, size_t *);
    using Close = int (*)(int);
    // dlsym returns untyped addresses, so the compiler cannot check the four signatures above
    // against the library. They have to be kept equal to its functions by hand.
    auto open = reinterpret_cast<Open>(dlsym(lib.handle, "rtIOStreamOpen"));
    auto send = reinterpret_cast<Send>(dlsym(lib.handle, "rtIOStreamSend"));
    auto recv = reinterpret_cast<Recv>(dlsym(lib.handle, "rtIOStreamRecv"));
    auto close = reinterpret_cast<Close>(dlsym(lib.handle, "rtIOStreamClose"));

    const qsim::testing::TempFolder folder("transport_shared");
    std::string path = folder.file("server_info.txt");
    // The arguments are passed as plain void pointers, so they are writable arrays and not
    // literals. The path takes index 4, between a3 and a5, and the count given to open must stay
    // equal to the 9 entries.
    char a0[] = "host", a1[] = "-port", a2[] = "0", a3[] = "-server_info_file";
    char a5[] = "-blocking", a6[] = "1", a7[] = "-recv_timeout_secs", a8[] = "5";
    void *serverArgs[] = {a0, a1, a2, a3, path.data(), a5, a6, a7, a8};
    int server = open(9, serverArgs);
    ASSERT_GE(server, 0);
    // Port 0 leaves the choice to the system, so the client can learn the port only from this
    // file, once the server's open has returned.
    std::ifstream info(path);
    ASSERT_TRUE(info) << path;
    const std::optional<uint16_t> port = qsim::testing::firstReportedPort(
        std::string(std::istreambuf_iterator<char>(info), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(port) << path;

    std::string portText = std::to_string(*port);
    char c1[] = "-client", c2[] = "1", c3[] = "-port", c5[] = "-blocking", c6[] = "1";
    void *clientArgs[] = {a0, c1, c2, c3, portText.data(), c5, c6};
    // One thread plays both sides, so this open has to return before the server's first receive.
    int client = open(7, clientArgs);
    ASSERT_GE(client, 0);
    size_t moved = 0;
    EXPECT_EQ(send(client, "ping", 4, &moved), 0);
    EXPECT_EQ(moved, 4u);
    char buffer[8] = {};
    EXPECT_EQ(recv(server, buffer, sizeof buffer, &moved), 0);
    // The text is built from the reported length, so a short receive would show as a mismatch.
    EXPECT_EQ(std::string(buffer, moved), "ping");
    EXPECT_EQ(close(client), 0);
    EXPECT_EQ(close(server), 0);
}

}  // namespace
