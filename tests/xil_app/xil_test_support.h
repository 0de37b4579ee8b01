// Helpers shared by the application's unit tests: building host messages
// and commands, reading back what the application sent, and a fixture that
// starts the application on the in-memory transport.
#ifndef QUILLET_TESTS_XIL_APP_XIL_TEST_SUPPORT_H
#define QUILLET_TESTS_XIL_APP_XIL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

#include "wire_format.h"

extern "C" {
#include "fake_stream.h"
#include "rtiostream_peer.h"
#include "tgt_command.h"
#include "tgt_lifecycle.h"
#include "tgt_report.h"
#include "tgt_rx.h"
#include "tgt_tx.h"
#include "xil_protocol.h"
}

namespace xiltest {

inline void pushChunk(const Bytes &bytes) { fakeStreamPushChunk(bytes.data(), bytes.size()); }

inline void pushMessage(const Bytes &payload) { pushChunk(message(payload)); }

struct Message {
    uint8_t type;
    Bytes payload;
};

// Splits everything sent so far into messages; a trailing partial message
// fails the test.
inline std::vector<Message> sentMessages() {
    size_t size = 0;
    const uint8_t *sent = fakeStreamSent(&size);
    std::vector<Message> out;
    size_t at = 0;
    while (at < size) {
        EXPECT_GE(size - at, 5u) << "a message header is cut short";
        if (size - at < 5) {
            break;
        }
        uint32_t length = static_cast<uint32_t>(sent[at + 1]) | sent[at + 2] << 8 |
                          sent[at + 3] << 16 | static_cast<uint32_t>(sent[at + 4]) << 24;
        EXPECT_GE(size - at - 5, length) << "a message payload is cut short";
        if (size - at - 5 < length) {
            break;
        }
        out.push_back({sent[at], Bytes(sent + at + 5, sent + at + 5 + length)});
        at += 5 + length;
    }
    return out;
}

inline Bytes sentBytes() {
    size_t size = 0;
    const uint8_t *sent = fakeStreamSent(&size);
    return Bytes(sent, sent + size);
}

// Starts the application on the fake transport before each test and puts
// the default fault-signal actions back afterwards.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
    }

    void TearDown() override {
        for (int sig : {SIGFPE, SIGILL, SIGABRT, SIGSEGV}) {
            std::signal(sig, SIG_DFL);
        }
    }

    // Turns the run loop until it stops going on (bounded, so a machine that
    // never stops fails the test instead of hanging it).
    int32_t runUntilStopped(int maxTurns = 10000) {
        for (int turn = 0; turn < maxTurns; ++turn) {
            int32_t result = tgtRunOnce();
            if (result != TGT_RUN_GO_ON) {
                return result;
            }
        }
        ADD_FAILURE() << "the run loop did not stop within " << maxTurns << " turns";
        return -1;
    }

    char arg0[8] = "Quillet";
    char arg1[8] = "-port";
    char arg2[2] = "0";
    char *argv[4] = {arg0, arg1, arg2, nullptr};
    int argc = 3;
};

}  // namespace xiltest

#endif  // QUILLET_TESTS_XIL_APP_XIL_TEST_SUPPORT_H
