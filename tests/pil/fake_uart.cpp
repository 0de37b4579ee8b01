/*
 * Plays the UART's registers from one shared FakeUart. A byte moves from the line into the receive
 * register when the stream waits, or right after a data read in burst mode. Each data write starts
 * a busy count that status reads run down, so transmit time passes only by polling.
 */
#include "fake_uart.h"

#include "board_uart.h"
#include "uart_hw.h"

namespace pil_test {

namespace {
FakeUart instance;
}

FakeUart &fakeUart() { return instance; }

void resetFakeUart() { instance = FakeUart{}; }

void FakeUart::deliverNext() {
    if (rxFull || line.empty()) return;
    rxData = line.front();
    line.pop_front();
    rxFull = true;
}

}  // namespace pil_test

using pil_test::instance;

extern "C" uint32_t uartHwRead(uint32_t reg) {
    switch (reg) {
        case UART_DATA: {
            ++instance.dataReads;
            // Saved first because a burst delivery overwrites rxData; rxFull is cleared before
            // that delivery, or deliverNext would return early.
            const uint8_t byte = instance.rxData;
            instance.rxFull = false;
            if (instance.burst) instance.deliverNext();
            return byte;
        }
        case UART_STATE: {
            uint32_t state = 0;
            // Tested before the decrement: with txBusyReads = 2, two status reads after a write
            // show full and the third shows room.
            if (instance.txBusyLeft > 0) {
                state |= UART_STATE_TX_FULL;
                --instance.txBusyLeft;
            }
            if (instance.rxFull) state |= UART_STATE_RX_FULL;
            if (instance.overrun) state |= UART_STATE_RX_OVERRUN;
            return state;
        }
        case UART_CTRL:
            return instance.ctrl;
        case UART_BAUDDIV:
            return instance.bauddiv;
        default:
            return 0;
    }
}

extern "C" void uartHwWrite(uint32_t reg, uint32_t value) {
    switch (reg) {
        case UART_DATA:
            if (instance.txBusyLeft > 0) ++instance.writesWhileFull;
            // With the transmitter disabled the byte is dropped, yet the busy count still starts.
            if (instance.ctrl & UART_CTRL_TX_ENABLE) instance.sent.push_back(value & 0xffu);
            instance.txBusyLeft = instance.txBusyReads;
            break;
        case UART_STATE:
            if (value & UART_STATE_RX_OVERRUN) {
                instance.overrun = false;
                instance.overrunCleared = true;
            }
            break;
        case UART_CTRL:
            instance.ctrl = value;
            break;
        case UART_BAUDDIV:
            instance.bauddiv = value;
            break;
        default:
            break;
    }
}

extern "C" void uartHwWaitForRx(void) {
    ++instance.waits;
    if (instance.rxFull) return;
    if (instance.line.empty()) {
        // Nothing will ever come: a wait that goes on is a hang, shown as a broken line.
        if (++instance.idleWaits >= pil_test::FakeUart::kIdleWaitsToBreak) instance.overrun = true;
        return;
    }
    instance.deliverNext();
}

extern "C" void uartHwEnableRxInterrupt(void) { instance.rxInterruptEnabled = true; }
