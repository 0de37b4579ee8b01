// A started Quillet server with a host connected to it, for the end-to-end
// tests, and the responses the host expects.
#ifndef QUILLET_TESTS_XIL_APP_E2E_SUPPORT_H
#define QUILLET_TESTS_XIL_APP_E2E_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_link.h"
#include "quillet_process.h"
#include "wire_format.h"

namespace xiltest {

// The data-type report that precedes the start command's response.
inline const Bytes kReportMessages = {3, 1, 0, 0, 0, 1, 3, 8, 0, 0, 0, 4, 0, 1, 1, 2, 0, 1, 1};

// A complete response (type 1, flag 2) holding the given items.
inline Bytes response(const Bytes &items) { return message(concat({{2}, items}), 1); }

inline std::vector<std::string> serverArguments(Protocol protocol, std::vector<std::string> extra) {
    std::vector<std::string> args{"-protocol", protocolOption(protocol)};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Sends command 10, expects status 8, closes the host's end and expects exit
// status 0.
inline void expectOrderlyShutdown(QuilletProcess &process, HostLink &host) {
    host.sendMessage(Bytes{10});
    EXPECT_EQ(host.receiveMessage(), response({0, 8}));
    host.close();
    auto status = process.waitExit();
    ASSERT_TRUE(status) << "the program did not end\n" << process.diagnostics();
    EXPECT_TRUE(status->exited && status->code == 0) << *status << "\n" << process.diagnostics();
}

// The program, started as a server, and a host connected to it.
class Session {
public:
    Session(const std::string &program, Protocol protocol,
            std::vector<std::string> extra = {"-blocking", "1"})
        : process(program, serverArguments(protocol, std::move(extra))) {
        port = process.waitForPort();
        if (port) {
            host = std::make_unique<HostLink>(protocol, *port);
        }
    }

    bool ready() const { return host != nullptr; }

    void shutDown() { expectOrderlyShutdown(process, *host); }

    // Expects the program to end with exit status 1 within the time.
    void expectFatalEnd(milliseconds timeout = milliseconds(20000)) {
        auto status = process.waitExit(timeout);
        ASSERT_TRUE(status) << "the program did not end\n" << process.diagnostics();
        EXPECT_TRUE(status->exited && status->code == 1) << *status << "\n"
                                                         << process.diagnostics();
    }

    QuilletProcess process;
    std::optional<uint16_t> port;
    std::unique_ptr<HostLink> host;
};

#define ASSERT_SESSION_READY(session) \
    ASSERT_TRUE((session).ready()) << "no server port reported\n" << (session).process.diagnostics()

}  // namespace xiltest

#endif  // QUILLET_TESTS_XIL_APP_E2E_SUPPORT_H
