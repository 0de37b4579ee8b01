/* The XIL application's receive path and command machine fed an arbitrary host byte stream.
 *
 * Each input runs the application from a known state: the in-memory transport is reset and
 * loaded with the input's stream, tgtStartup runs (it resets the machine, the flags and the
 * receive side), and the run loop turns as main's does. Input: byte 0 chooses how the stream
 * arrives (bits 0-2: the most bytes one receive hands out, 1 to 64 or unlimited; bit 3: the
 * transport fails at the end instead of losing its peer; bit 4: an idle receive between the
 * pieces; bits 5-7: sends fail from that send on, 0 = never); byte 1 is the piece size; the
 * rest is the host's byte stream. What must hold: the loop ends by itself within one turn per
 * input byte (the application never turns without end once its host has gone); everything sent
 * is whole messages of type 1 (flag 0 or 2, at most 49995 payload bytes, items that parse) or
 * type 3 (at most 27 bytes); and a run that ends in shutdown has answered the shutdown command
 * with status 8 as its last message. */
#include <signal.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"

extern "C" {
#include "fake_stream.h"
#include "tgt_lifecycle.h"
#include "xil_protocol.h"
}

namespace {

constexpr size_t kRecvLimits[] = {0, 1, 2, 3, 5, 8, 13, 64};
constexpr int kFaultSignals[] = {SIGFPE, SIGILL, SIGABRT, SIGSEGV};

uint32_t readU32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Walks the items of one whole response (the joined payloads after their flag bytes).
void checkItems(const std::vector<uint8_t> &items) {
    size_t at = 0;
    while (at < items.size()) {
        const uint8_t type = items[at++];
        size_t fields = 0;
        switch (type) {
            case RESP_STATUS:
                fields = 1;
                break;
            case RESP_OUTPUT_DATA:
                fields = 4;
                break;
            case RESP_SIGNAL:
                fields = 1;
                break;
            case RESP_TYPE_SIZE:
                fields = 2;
                break;
            default:
                FUZZ_CHECK(false, "response item type %u sent", type);
        }
        FUZZ_CHECK(items.size() - at >= fields, "response item %u cut short", type);
        at += fields;
    }
}

struct SentMessage {
    uint8_t type;
    std::vector<uint8_t> payload;
};

std::vector<SentMessage> checkSent() {
    size_t size = 0;
    const uint8_t *sent = fakeStreamSent(&size);
    std::vector<SentMessage> messages;
    std::vector<uint8_t> response;  // items of the response in progress
    bool responseOpen = false;
    size_t at = 0;
    while (at < size) {
        FUZZ_CHECK(size - at >= MSG_HEADER_SIZE, "a message header is cut short");
        const uint8_t type = sent[at];
        const uint32_t length = readU32(sent + at + 1);
        FUZZ_CHECK(size - at - MSG_HEADER_SIZE >= length, "a message payload is cut short");
        const uint8_t *payload = sent + at + MSG_HEADER_SIZE;
        messages.push_back({type, std::vector<uint8_t>(payload, payload + length)});
        at += MSG_HEADER_SIZE + length;
        if (type == MSG_TYPE_ASSUMPTIONS) {
            FUZZ_CHECK(length <= ASSUMP_PAYLOAD_MAX, "report message of %u bytes", length);
            FUZZ_CHECK(!responseOpen, "a report message inside a partial response");
            continue;
        }
        FUZZ_CHECK(type == MSG_TYPE_APP, "message of type %u sent", type);
        FUZZ_CHECK(length >= 1 && length <= XIL_RESPONSE_DATA_MAX + 1,
                   "response message of %u bytes", length);
        const uint8_t flag = payload[0];
        FUZZ_CHECK(flag == RESP_PARTIAL || flag == RESP_COMPLETE, "response flag %u", flag);
        response.insert(response.end(), payload + 1, payload + length);
        responseOpen = flag == RESP_PARTIAL;
        if (flag == RESP_COMPLETE) {
            checkItems(response);
            response.clear();
        }
    }
    return messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    const uint8_t *stream = data + 2;
    const size_t streamSize = size - 2;
    // Pieces (and idle receives) stay within what the in-memory transport can script.
    const size_t fewestPieceBytes = streamSize / 2000 + 1;
    const size_t piece = data[1] > fewestPieceBytes ? data[1] : fewestPieceBytes;

    fakeStreamReset();
    fakeStreamSetRecvLimit(kRecvLimits[mode & 7]);
    fakeStreamSetEndOfInput((mode & 8) ? FAKE_END_FAIL : FAKE_END_PEER_LOST);
    if (mode >> 5) fakeStreamFailSendsFrom((mode >> 5) - 1);
    // The host connects first (a receive that brings nothing yet), so that the end of the input
    // is a host that has gone, not one that never came.
    fakeStreamPushIdle(1);
    for (size_t at = 0; at < streamSize; at += piece) {
        fakeStreamPushChunk(stream + at, streamSize - at < piece ? streamSize - at : piece);
        if (mode & 16) fakeStreamPushIdle(1);
    }

    // The application installs its fault-signal handlers at start-up; the fuzzer's own must
    // stay in charge of a crash, so they are put back at once.
    struct sigaction saved[4];
    for (int i = 0; i < 4; ++i) sigaction(kFaultSignals[i], nullptr, &saved[i]);
    char program[] = "Quillet";
    char *argv[] = {program, nullptr};
    const int32_t started = tgtStartup(1, argv);
    for (int i = 0; i < 4; ++i) sigaction(kFaultSignals[i], &saved[i], nullptr);
    FUZZ_CHECK(started == 0, "start-up on the in-memory transport failed");

    const size_t maxTurns = streamSize + 3;
    size_t turns = 0;
    int32_t result = TGT_RUN_GO_ON;
    while (result == TGT_RUN_GO_ON) {
        FUZZ_CHECK(turns++ < maxTurns, "still turning after %zu turns on %zu stream bytes", turns,
                   streamSize);
        result = tgtRunOnce();
    }
    FUZZ_CHECK(result == TGT_RUN_FATAL || result == TGT_RUN_SHUTDOWN, "run result %d", result);
    if (result == TGT_RUN_SHUTDOWN) (void)tgtShutdown();

    const std::vector<SentMessage> messages = checkSent();
    if (result == TGT_RUN_SHUTDOWN) {
        FUZZ_CHECK(!messages.empty(), "shutdown without an answer");
        const SentMessage &last = messages.back();
        const std::vector<uint8_t> answer = {RESP_COMPLETE, RESP_STATUS, STATUS_SHUTDOWN};
        FUZZ_CHECK(last.type == MSG_TYPE_APP && last.payload == answer,
                   "the last message before shutdown is not the status-8 answer");
    }
    return 0;
}
