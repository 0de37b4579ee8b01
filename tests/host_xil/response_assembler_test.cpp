/*
 * Checks how response messages are joined into one IO buffer. The first byte of a message is a
 * flag: 0 means more follows, 1 or 2 completes the payload, and the bytes after it are appended.
 * deliver feeds messages in, completeFlag and payloadSize tell the state, and clearComplete or
 * grow makes way for the next response. The buffer belongs to the caller's handle and changes size
 * through a resize function, so tests can swap in failing or recording ones and must free it
 * themselves.
 */
#include "host/xil/response_assembler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host/xil/message_catalog.h"
#include "xil_protocol.h"

using namespace qsim::xil;
using Bytes = std::vector<std::uint8_t>;

namespace {

void *testResize(void *old, std::size_t size) { return std::realloc(old, size); }
void *failingResize(void *, std::size_t) { return nullptr; }
// A function-local static, because the resize function is a plain pointer and has no place for a
// test's own state.
std::size_t &lastResize() {
    static std::size_t size = 0;
    return size;
}

// The handle is declared first, as the assembler is built with its address and puts the buffer
// there.
class ResponseAssemblerTest : public ::testing::Test {
protected:
    ~ResponseAssemblerTest() override { std::free(handle.buffer); }
    Bytes payload() const { return Bytes(handle.buffer, handle.buffer + assembler.payloadSize()); }
    XilIOBufferHandle handle{};
    ResponseAssembler assembler{&handle, testResize, 1 << 20};
};

}  // namespace

TEST_F(ResponseAssemblerTest, CompleteResponseStartsAtTheBufferWithoutItsFlag) {
    EXPECT_EQ(assembler.completeFlag(), 0);
    ASSERT_FALSE(assembler.deliver(Bytes{2, 1, 0xaa, 0xbb, 0xcc, 0xdd}));
    EXPECT_EQ(assembler.completeFlag(), 2);
    EXPECT_EQ(payload(), (Bytes{1, 0xaa, 0xbb, 0xcc, 0xdd}));
}

TEST_F(ResponseAssemblerTest, PartialMessagesAreJoinedUntilTheCompleteOne) {
    ASSERT_FALSE(assembler.deliver(Bytes{0, 6, 1}));
    EXPECT_EQ(assembler.completeFlag(), 0);
    // The two bytes are held back: the size stays 0 until the response is complete.
    EXPECT_EQ(assembler.payloadSize(), 0u);
    ASSERT_FALSE(assembler.deliver(Bytes{0}));  // an empty partial adds nothing
    ASSERT_FALSE(assembler.deliver(Bytes{2, 4}));
    EXPECT_EQ(assembler.completeFlag(), 2);
    EXPECT_EQ(payload(), (Bytes{6, 1, 4}));
}

TEST_F(ResponseAssemblerTest, FlagOneCompletesAPayloadAndTheNextStartsAfresh) {
    ASSERT_FALSE(assembler.deliver(Bytes{1, 0, 0}));
    EXPECT_EQ(assembler.completeFlag(), 1);
    EXPECT_EQ(payload(), (Bytes{0, 0}));
    assembler.clearComplete();
    EXPECT_EQ(assembler.completeFlag(), 0);
    // An empty response is valid, so the flag and not the size tells that one has come.
    ASSERT_FALSE(assembler.deliver(Bytes{2}));
    EXPECT_EQ(assembler.completeFlag(), 2);
    EXPECT_EQ(assembler.payloadSize(), 0u);
}

TEST_F(ResponseAssemblerTest, ClearingWhileJoiningKeepsThePartialData) {
    ASSERT_FALSE(assembler.deliver(Bytes{0, 1, 2}));
    // Nothing is complete yet, so there is nothing to clear, and the bytes 1 and 2 must survive
    // for the 3 to follow.
    assembler.clearComplete();
    ASSERT_FALSE(assembler.deliver(Bytes{2, 3}));
    EXPECT_EQ(payload(), (Bytes{1, 2, 3}));
}

TEST_F(ResponseAssemblerTest, LargeJoinedResponseMovesTheBuffer) {
    Bytes first(1 + XIL_RESPONSE_DATA_MAX, 0x11), second(1 + XIL_RESPONSE_DATA_MAX, 0x22),
        last = {2, 0x33};
    first[0] = 0;
    second[0] = 0;
    ASSERT_FALSE(assembler.deliver(first));
    ASSERT_FALSE(assembler.deliver(second));
    ASSERT_FALSE(assembler.deliver(last));
    ASSERT_EQ(assembler.payloadSize(), 2u * XIL_RESPONSE_DATA_MAX + 1);
    // Flags are not stored, so the first part fills 0 to XIL_RESPONSE_DATA_MAX - 1, the second
    // starts right at that size and the last byte is at twice it. The buffer is read through the
    // handle because resizing can move it.
    EXPECT_EQ(handle.buffer[0], 0x11);
    EXPECT_EQ(handle.buffer[XIL_RESPONSE_DATA_MAX], 0x22);
    EXPECT_EQ(handle.buffer[2 * XIL_RESPONSE_DATA_MAX], 0x33);
}

TEST_F(ResponseAssemblerTest, GrowKeepsContent) {
    ASSERT_TRUE(assembler.grow(5));
    std::memcpy(handle.buffer, "\x08\x00\x00\x00\x00", 5);
    ASSERT_TRUE(assembler.grow(100000));
    EXPECT_EQ(handle.buffer[0], 8);
    ASSERT_TRUE(assembler.grow(1));
    EXPECT_EQ(handle.buffer[0], 8);
}

// The IO buffer holds exactly what the block asked for, and a send from it may not go past
// that: a step command (13 bytes) sent after growing the buffer for a short one (5) is refused,
// at any offset. Bytes that are not in the IO buffer are not its to check.
TEST_F(ResponseAssemblerTest, SendsArePinnedToTheSizeGrown) {
    // The plus turns the lambda into a plain function pointer, which works because it captures
    // nothing.
    auto recordingResize = +[](void *old, std::size_t size) {
        lastResize() = size;
        return std::realloc(old, size);
    };
    XilIOBufferHandle io{};
    ResponseAssembler exact(&io, recordingResize, 1 << 20);
    // Sizes go down as well as up: each must reach the resize function exactly, not just when more
    // room is needed.
    for (std::size_t size : {std::size_t{13}, std::size_t{5}, std::size_t{1}, std::size_t{100}}) {
        ASSERT_TRUE(exact.grow(size));
        EXPECT_EQ(lastResize(), size);
    }
    ASSERT_TRUE(exact.grow(5));
    // With 5 bytes grown, offset plus size decides: 4 + 1 = 5 fits, 4 + 2 = 6 does not, and an
    // empty send at the very end, 5 + 0, is allowed.
    struct Case {
        std::size_t offset, size;
        bool allowed;
    } cases[] = {{0, 5, true},  {0, 13, false}, {0, 6, false}, {4, 1, true},
                 {4, 2, false}, {5, 0, true},   {0, 0, true}};
    for (const Case &c : cases) {
        auto refusal = exact.checkSend(io.buffer + c.offset, c.size);
        EXPECT_EQ(!refusal, c.allowed) << c.offset << "+" << c.size;
        if (refusal) {
            EXPECT_NE(refusal->find("grown to 5 bytes"), std::string::npos) << *refusal;
        }
    }
    const std::uint8_t elsewhere[13] = {};
    EXPECT_FALSE(exact.checkSend(elsewhere, sizeof elsewhere));
    // A response longer than the command still arrives whole; the next grow is exact again.
    ASSERT_FALSE(exact.deliver(Bytes{2, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(exact.payloadSize(), 8u);
    ASSERT_TRUE(exact.grow(5));
    EXPECT_EQ(lastResize(), 5u);
    EXPECT_FALSE(exact.hasCompleteResponse());
    // The 8-byte response had enlarged the buffer, but after growing to 5 again that room no
    // longer counts.
    EXPECT_TRUE(exact.checkSend(io.buffer, 8));
    std::free(io.buffer);
}

TEST_F(ResponseAssemblerTest, MalformedMessagesAreErrors) {
    struct Case {
        Bytes payload;
        const char *id;
    };
    const std::vector<Case> cases = {
        {{}, ids::kCommsMalformedMessage},      // no response flag
        {{3, 0}, ids::kCommsMalformedMessage},  // unknown flag
    };
    for (const Case &c : cases) {
        auto error = assembler.deliver(c.payload);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->id, c.id);
    }
}

TEST_F(ResponseAssemblerTest, ResponseWhileTheLastIsUnreadIsAnError) {
    ASSERT_FALSE(assembler.deliver(Bytes{2, 1}));
    // There is no clearComplete in between, so the second response is refused instead of
    // overwriting the first.
    auto error = assembler.deliver(Bytes{2, 2});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kCommsMalformedMessage);
    EXPECT_EQ(payload(), (Bytes{1}));  // the unread payload is intact
}

TEST(ResponseAssemblerLimits, EndlessPartialsHitTheLimit) {
    XilIOBufferHandle handle{};
    ResponseAssembler small(&handle, testResize, 10);
    ASSERT_FALSE(small.deliver(Bytes{0, 1, 2, 3, 4, 5, 6}));
    // 6 + 5 = 11 bytes pass the limit of 10, and the error comes with a partial already, before
    // any completing message; otherwise partials without end would grow the buffer without bound.
    auto error = small.deliver(Bytes{0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kCommsResponseTooLarge);
    std::free(handle.buffer);
}

// Both sides of the limit: a joined response of exactly maxResponse bytes is whole, one byte
// more is refused with both sizes.
TEST(ResponseAssemblerLimits, JoinedResponseOfExactlyTheLimitIsAcceptedOneMoreIsNot) {
    struct Case {
        Bytes partial, last;
        bool accepted;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6}, {2, 7, 8, 9, 10}, true},       // 6 + 4 = 10
        {{0, 1, 2, 3, 4, 5, 6}, {2, 7, 8, 9, 10, 11}, false},  // 6 + 5 = 11
        {{0}, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, true},       // 0 + 10
        {{0}, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false},  // 0 + 11
    };
    for (const Case &c : cases) {
        XilIOBufferHandle handle{};
        ResponseAssembler limited(&handle, testResize, 10);
        const std::size_t joined = c.partial.size() - 1 + c.last.size() - 1;
        SCOPED_TRACE(joined);
        ASSERT_FALSE(limited.deliver(c.partial));
        auto error = limited.deliver(c.last);
        if (c.accepted) {
            EXPECT_FALSE(error) << error->id;
            EXPECT_EQ(limited.completeFlag(), c.last[0]);
            EXPECT_EQ(limited.payloadSize(), joined);
            Bytes expected(c.partial.begin() + 1, c.partial.end());
            expected.insert(expected.end(), c.last.begin() + 1, c.last.end());
            EXPECT_EQ(Bytes(handle.buffer, handle.buffer + limited.payloadSize()), expected);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->id, ids::kCommsResponseTooLarge);
            ASSERT_EQ(error->values.size(), 2u);
            // The values carry the size the response would have had, 11, and then the limit.
            EXPECT_EQ(std::get<double>(error->values[0]), double(joined));
            EXPECT_EQ(std::get<double>(error->values[1]), 10.0);
            EXPECT_FALSE(limited.hasCompleteResponse());
        }
        std::free(handle.buffer);
    }
}

// A null from the resize function must not be taken for a buffer to write to: grow reports false
// and deliver an error.
TEST(ResponseAssemblerLimits, AllocationFailureIsAnError) {
    XilIOBufferHandle handle{};
    ResponseAssembler failing(&handle, failingResize, 100);
    EXPECT_FALSE(failing.grow(5));
    auto error = failing.deliver(Bytes{2, 1});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kCommsOutOfMemory);
    EXPECT_EQ(handle.buffer, nullptr);
}
