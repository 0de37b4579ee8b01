// A simulated debug channel behind the semihosted stream's calls (semihosting.h), for unit tests
// on the host: input the host has sent, arriving in scripted pieces (one piece per read, as a
// socket hands out what has come so far), then the end of the input or a failing read; writes
// that take at most a scripted number of bytes each, or fail; and a record of every call.
#ifndef QUILLET_TESTS_PIL_FAKE_SEMIHOSTING_H
#define QUILLET_TESTS_PIL_FAKE_SEMIHOSTING_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace pil_test {

struct FakeChannel {
    // What each read finds: the next piece (or as much of it as fits; the rest stays for the
    // next read). With no piece left a read answers the end of the input, or fails.
    std::deque<std::vector<uint8_t>> pieces;
    bool readFails = false;
    // The handle the open answers (negative: the open fails).
    int handle = 5;
    // The most one write takes (0: it takes nothing); a negative write limit fails the write.
    long writeLimit = 1 << 20;

    // What the stream did.
    int opens = 0;
    int reads = 0;
    std::vector<size_t> readSizes;  // the size each read asked for
    std::vector<uint8_t> sent;
    int writes = 0;
    bool wrongHandle = false;  // a read or write named another handle than the open's
};

// The one instance the semihosting calls act on; reset before each test.
FakeChannel &fakeChannel();
void resetFakeChannel();

}  // namespace pil_test

#endif  // QUILLET_TESTS_PIL_FAKE_SEMIHOSTING_H
