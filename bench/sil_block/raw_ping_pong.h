// The baseline of the SIL step benchmark: a plain-socket ping-pong with the message shape of
// one SIL step (an 18-byte request: 5-byte header and the 13-byte step command; an 11-byte
// response: header, flag, item 1 and the four output bytes), between this thread and a
// responder process on 127.0.0.1 (a process, as the XIL application is).
#ifndef QUILLET_BENCH_SIL_BLOCK_RAW_PING_PONG_H
#define QUILLET_BENCH_SIL_BLOCK_RAW_PING_PONG_H

#include <cstddef>
#include <memory>

namespace silbench {

enum class RawProtocol { Tcp, Udp };

// The system calls of one exchange: the fewest (a send and a receive on each side), or those
// SIL makes over TCP (the host checks with a zero-timeout poll before each request that no
// stray bytes wait; the application's transport takes the whole request in one receive), to
// show what the calls alone cost.
enum class RawCalls { Fewest, AsSil };

inline constexpr std::size_t kRequestSize = 18;
inline constexpr std::size_t kResponseSize = 11;

class RawPingPong {
public:
    // Starts the responder on a free port and connects to it; throws std::runtime_error
    // naming the failing call. RawCalls::AsSil is for TCP only.
    explicit RawPingPong(RawProtocol protocol, RawCalls calls = RawCalls::Fewest);
    ~RawPingPong();
    RawPingPong(const RawPingPong &) = delete;
    RawPingPong &operator=(const RawPingPong &) = delete;

    // One request and its response; throws when the exchange fails.
    void exchange();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace silbench

#endif  // QUILLET_BENCH_SIL_BLOCK_RAW_PING_PONG_H
