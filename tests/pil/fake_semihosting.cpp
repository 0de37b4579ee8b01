/*
 * Answers the semihosting calls from one shared FakeChannel: a test scripts it, runs the stream,
 * then reads back what was recorded. Reads drain the queued pieces in order, and writes append to
 * the sent bytes.
 */
#include "fake_semihosting.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include "semihosting.h"  // a C header without C++ guards
}

namespace pil_test {

namespace {
FakeChannel instance;
}

FakeChannel &fakeChannel() { return instance; }

void resetFakeChannel() { instance = FakeChannel{}; }

}  // namespace pil_test

using pil_test::instance;

extern "C" int semihostOpenInput(void) {
    ++instance.opens;
    return instance.handle;
}

extern "C" long semihostRead(int handle, void *data, size_t size) {
    ++instance.reads;
    instance.readSizes.push_back(size);
    if (handle != instance.handle) instance.wrongHandle = true;
    if (instance.pieces.empty()) return instance.readFails ? -1 : 0;
    std::vector<uint8_t> &piece = instance.pieces.front();
    const size_t n = std::min(size, piece.size());
    std::memcpy(data, piece.data(), n);
    // With a piece of 3 bytes and size 2, this read returns 2 and the next returns 1, never
    // joining the following piece.
    piece.erase(piece.begin(), piece.begin() + static_cast<long>(n));
    if (piece.empty()) instance.pieces.pop_front();
    return static_cast<long>(n);
}

extern "C" long semihostWrite(int handle, const void *data, size_t size) {
    ++instance.writes;
    if (handle != instance.handle) instance.wrongHandle = true;
    // Must precede the cast below, which would turn a negative limit into a huge one.
    if (instance.writeLimit < 0) return -1;
    const size_t n = std::min(size, static_cast<size_t>(instance.writeLimit));
    const auto *bytes = static_cast<const uint8_t *>(data);
    instance.sent.insert(instance.sent.end(), bytes, bytes + n);
    return static_cast<long>(n);
}
