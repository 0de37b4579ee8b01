// Helpers shared by the application's unit tests: building host messages
// and commands, reading back what the application sent, and a fixture that
// starts the application on the in-memory transport.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include "fake_stream.h"
#include "tgt_command.h"
#include "tgt_lifecycle.h"
#include "tgt_report.h"
#include "tgt_rx.h"
#include "tgt_tx.h"
#include "xil_protocol.h"
}

namespace xiltest {

using Bytes = std::vector<uint8_t>;

inline void appendU32(Bytes &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// One host message: type, 32-bit little-endian length, payload.
inline Bytes message(const Bytes &payload, uint8_t type = 1)
{
    Bytes out{type};
    appendU32(out, static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline Bytes floatBytes(float value)
{
    Bytes out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

inline float bytesFloat(const uint8_t *bytes)
{
    float value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// Command bytes: code, first argument, and for longer commands the second
// argument and the input data.
inline Bytes command(uint8_t code, uint32_t first)
{
    Bytes out{code};
    appendU32(out, first);
    return out;
}

inline Bytes command(uint8_t code, uint32_t first, uint32_t second)
{
    Bytes out = command(code, first);
    appendU32(out, second);
    return out;
}

inline Bytes stepCommand(float input, uint32_t first = 0, uint32_t second = 1)
{
    return concat({command(CMD_STEP, first, second), floatBytes(input)});
}

inline void pushChunk(const Bytes &bytes)
{
    fakeStreamPushChunk(bytes.data(), bytes.size());
}

inline void pushMessage(const Bytes &payload)
{
    pushChunk(message(payload));
}

struct Message {
    uint8_t type;
    Bytes payload;
};

// Splits everything sent so far into messages; a trailing partial message
// fails the test.
inline std::vector<Message> sentMessages()
{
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

inline Bytes sentBytes()
{
    size_t size = 0;
    const uint8_t *sent = fakeStreamSent(&size);
    return Bytes(sent, sent + size);
}

// Starts the application on the fake transport before each test and puts
// the default fault-signal actions back afterwards.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeStreamReset();
        ASSERT_EQ(tgtStartup(argc, argv), 0);
    }

    void TearDown() override
    {
        for (int sig : {SIGFPE, SIGILL, SIGABRT, SIGSEGV}) {
            std::signal(sig, SIG_DFL);
        }
    }

    // Turns the run loop until it stops going on (bounded, so a machine that
    // never stops fails the test instead of hanging it).
    int32_t runUntilStopped(int maxTurns = 10000)
    {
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

} // namespace xiltest
