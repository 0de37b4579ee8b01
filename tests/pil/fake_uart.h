// A simulated APB UART behind the UART stream's hardware seam (uart_hw.h), for unit tests on the
// host: a one-byte receive register fed from a scripted line, a transmit register that is busy
// for a scripted number of status reads, overrun injection, and a record of every register
// access and every wait for the receive interrupt.
#ifndef QUILLET_TESTS_PIL_FAKE_UART_H
#define QUILLET_TESTS_PIL_FAKE_UART_H

#include <cstdint>
#include <deque>
#include <vector>

namespace pil_test {

struct FakeUart {
    // Bytes on the line, not yet in the receive register.
    std::deque<uint8_t> line;
    // How many bytes reach the receive register at each wait for the interrupt (the rest stay on
    // the line); after a read of the data register the next byte arrives only if `burst` is set.
    bool burst = false;
    // Reads of the status register that still show "transmit full" after each byte written.
    int txBusyReads = 0;
    // The next status read shows a receive overrun.
    bool overrun = false;

    // Register state.
    uint32_t ctrl = 0;
    uint32_t bauddiv = 0;
    bool rxFull = false;
    uint8_t rxData = 0;
    int txBusyLeft = 0;

    // What the stream did.
    std::vector<uint8_t> sent;
    int waits = 0;      // calls of uartHwWaitForRx
    int idleWaits = 0;  // of them, waits with nothing on the line (would sleep for ever)
    static constexpr int kIdleWaitsToBreak = 100;  // then the line shows an overrun
    int dataReads = 0;                             // reads of the data register
    int writesWhileFull = 0;                       // data writes while the transmitter showed full
    bool rxInterruptEnabled = false;
    bool overrunCleared = false;

    void deliverNext();
};

// The one instance the seam functions act on; reset before each test.
FakeUart &fakeUart();
void resetFakeUart();

}  // namespace pil_test

#endif  // QUILLET_TESTS_PIL_FAKE_UART_H
