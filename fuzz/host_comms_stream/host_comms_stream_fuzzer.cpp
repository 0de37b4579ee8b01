/* The host's side of the link fed an arbitrary application byte stream: what a broken or
 * hostile XIL application can send.
 *
 * The communication engine reads through a scripted transport that hands out the input in
 * pieces (byte 0, bits 0-6: the most bytes one receive delivers, 1 to 127, 0 = all; bit 7: at the
 * end the transport reports the application gone, else it fails), and delivers type-1
 * messages to the response joining of the host application service and type-3 messages to the
 * data-type report check. The host keeps asking for responses, as the SIL block does, until an
 * error ends the link. What must hold: no crash, overrun or leak; the engine ends once the
 * input is used up (the transport then reports the application gone); every whole response
 * fits its bound and lies in the IO buffer; every error has a message id that the message
 * catalogue renders into a text; after an error every further call fails. */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "host/xil/assumption_checker.h"
#include "host/xil/comms_engine.h"
#include "host/xil/message_catalog.h"
#include "host/xil/response_assembler.h"

namespace {

using namespace qsim::xil;

constexpr size_t kMaxResponse = 1 << 16;
constexpr int kMaxExchanges = 256;

struct Script {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t at = 0;
    size_t piece = 0;
    bool endsWithExit = false;  // at the end: no bytes and the process gone, or a failure
} script;

int fakeOpen(int, void *[]) { return 3; }
int fakeClose(int) { return 0; }
int fakeSend(int, const void *, size_t size, size_t *sent) {
    *sent = size;
    return 0;
}
int fakeRecv(int id, void *dst, size_t size, size_t *received) {
    FUZZ_CHECK(id == 3, "receive on connection %d", id);
    if (script.at == script.size && !script.endsWithExit) return -1;
    size_t n = script.size - script.at;
    if (script.piece && n > script.piece) n = script.piece;
    if (n > size) n = size;
    std::memcpy(dst, script.data + script.at, n);
    script.at += n;
    *received = n;
    return 0;
}

template <class Service>
class Sink : public MessageSink {
public:
    explicit Sink(Service &service) : service_(service) {}
    std::optional<XilError> deliver(std::span<const std::uint8_t> payload) override {
        return service_.deliver(payload);
    }

private:
    Service &service_;
};

void *resize(void *old, size_t size) { return std::realloc(old, size); }

void checkRenders(const XilError &error) {
    FUZZ_CHECK(!error.id.empty(), "an error without a message id");
    const std::string text = renderMessage(error);
    FUZZ_CHECK(!text.empty(), "error %s renders to nothing", error.id.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    script = Script{data + 1, size - 1, 0, size_t(data[0] & 0x7F), (data[0] & 0x80) != 0};

    CommsOptions options;
    options.inactivityTimeout = std::chrono::milliseconds(1000);
    // The process probe only where the application is to be seen gone: without one, a transport
    // failure is reported at once instead of after a wait for the process to end.
    if (script.endsWithExit) {
        options.peerExitProbe = []() -> std::optional<std::string> {
            if (script.at == script.size) return std::string("exited with status 1");
            return std::nullopt;
        };
    }
    auto opened =
        CommsEngine::open({fakeOpen, fakeSend, fakeRecv, fakeClose}, {"-client", "1"}, options);
    FUZZ_CHECK(opened.ok(), "open failed");
    std::unique_ptr<CommsEngine> engine = std::move(opened).value();

    XilIOBufferHandle io{};
    ResponseAssembler responses(&io, resize, kMaxResponse);
    AssumptionChecker report("Quillet");
    Sink<ResponseAssembler> responseSink(responses);
    Sink<AssumptionChecker> reportSink(report);
    engine->registerSink(1, &responseSink);
    engine->registerSink(3, &reportSink);

    std::optional<XilError> error;
    int exchanges = 0;
    for (; exchanges < kMaxExchanges && !error; ++exchanges) {
        const uint8_t command[] = {3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        error = engine->send(1, command);
        if (error) break;
        error = engine->runUntil([&] { return responses.hasCompleteResponse(); });
        if (error) break;
        FUZZ_CHECK(responses.completeFlag() == 1 || responses.completeFlag() == 2, "flag %d",
                   responses.completeFlag());
        FUZZ_CHECK(responses.payloadSize() <= kMaxResponse, "a response of %zu bytes",
                   responses.payloadSize());
        if (responses.payloadSize() > 0) {
            FUZZ_CHECK(io.buffer != nullptr, "a response without a buffer");
            volatile uint8_t last = io.buffer[responses.payloadSize() - 1];
            (void)last;
        }
        responses.clearComplete();
    }
    FUZZ_CHECK(error.has_value() || exchanges == kMaxExchanges,
               "the exchanges ended without error");
    if (error) {
        checkRenders(*error);
        // Once failed, the link stays failed.
        const uint8_t command[] = {4, 0, 0, 0, 0};
        std::optional<XilError> again = engine->send(1, command);
        FUZZ_CHECK(again.has_value(), "a send succeeded after the link failed");
        checkRenders(*again);
    }
    engine.reset();
    std::free(io.buffer);
    return 0;
}
