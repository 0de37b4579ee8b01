/*
 * Answers the XIL service calls of an exchange from a script and keeps what the exchange did in
 * one Record. A communication run takes the next payload, puts it in the shared IO buffer and sets
 * the size and completion flag that the getters then return. Handles are checked on the way, so a
 * mixed-up slot stops the run at once. Call reset before each exchange, and setIOBuffer before the
 * first grow or run.
 */
#include "scripted_services.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz_check.h"
#include "host/xil/open_beneath.h"
#include "mex.h"
#include "xil_host_names.h"
#include "xil_services.h"

namespace scripted {
namespace {

// Only the addresses count: three distinct objects let a swapped handle be told apart, and their
// values are never read.
int utilitiesHandle, commsHandle, serviceHandle;
int complete = 0;        // what GetIsResponseComplete answers
size_t payloadSize = 0;  // what GetPayloadSizeForOneStep answers

// The IO buffer the service replaces at every delivery: exactly the payload's size, so that a
// read past the payload's end is a read past the allocation.
void replaceBuffer(XilIOBufferHandle *io, const std::vector<uint8_t> &bytes) {
    // Freeing first, instead of reusing the block, makes a pointer kept from an earlier payload
    // dangle, so ASan can report its use. An empty payload still gets one byte, so a null result
    // can only mean that memory ran out.
    std::free(io->buffer);
    io->buffer = static_cast<uint8_t *>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    FUZZ_CHECK(io->buffer != nullptr, "out of memory");
    if (!bytes.empty()) std::memcpy(io->buffer, bytes.data(), bytes.size());
}

// Borrowed from the caller and not cleared by reset, so it must be set again whenever the handle
// it points to goes away.
XilIOBufferHandle *currentIO = nullptr;

}  // namespace

Record &record() {
    static Record r;
    return r;
}

void reset(std::vector<Payload> script) {
    record() = Record{};
    record().script = std::move(script);
    complete = 0;
    payloadSize = 0;
}

void *utilities() { return &utilitiesHandle; }
void *comms() { return &commsHandle; }
void *service() { return &serviceHandle; }

void setIOBuffer(void *io) { currentIO = static_cast<XilIOBufferHandle *>(io); }

}  // namespace scripted

using scripted::record;

extern "C" {

int xilHostAppSvcGrowIOBuffer(void *service, XilIOBufferHandle *io, size_t size, int) {
    FUZZ_CHECK(service == scripted::service(), "grow with a foreign service handle");
    FUZZ_CHECK(io == scripted::currentIO, "grow of a foreign IO buffer handle");
    // A request for 0 bytes becomes 1, because realloc with size 0 may return null and would then
    // look like a failure.
    io->buffer = static_cast<uint8_t *>(std::realloc(io->buffer, size ? size : 1));
    return io->buffer ? 1 : 0;
}

int xilHostAppSvcSend(void *service, const uint8_t *buffer, size_t size, SimStruct *) {
    FUZZ_CHECK(service == scripted::service(), "send with a foreign service handle");
    if (!record().errorIds.empty()) ++record().runsAfterError;
    // Copied, since the caller's bytes need not outlive this call.
    record().sent.emplace_back(buffer, buffer + size);
    return 1;
}

void xilHostAppSvcSetIsResponseComplete(void *, int value) { scripted::complete = value; }

int xilHostAppSvcGetIsResponseComplete(void *) { return scripted::complete; }

size_t xilHostAppSvcGetPayloadSizeForOneStep(void *) { return scripted::payloadSize; }

int xilCommsRun(void *comms, void *utils) {
    FUZZ_CHECK(comms == scripted::comms() && utils == scripted::utilities(), "foreign handles");
    scripted::Record &r = record();
    ++r.runs;
    if (!r.errorIds.empty()) ++r.runsAfterError;
    // With two payloads the third run ends here: runs is 3, delivered stays 2, and buffer, size
    // and flag keep the second payload's values.
    if (r.delivered >= r.script.size()) return 1;
    const scripted::Payload &p = r.script[r.delivered++];
    FUZZ_CHECK(scripted::currentIO != nullptr, "a run before the IO buffer was grown");
    scripted::replaceBuffer(scripted::currentIO, p.bytes);
    scripted::payloadSize = p.bytes.size();
    scripted::complete = p.flag;
    return 0;
}

void xilUtilsHandleError(void *utils, int count, mxArray *values[]) {
    FUZZ_CHECK(utils == scripted::utilities(), "error raised with foreign utilities");
    FUZZ_CHECK(count >= 1 && values != nullptr && mxIsChar(values[0]),
               "error without a message id");
    char *id = mxArrayToString(values[0]);
    // A null id is stored as an empty string, so the number of errors stays right.
    record().errorIds.emplace_back(id ? id : "");
    mxFree(id);
}

// The only host function the exchanges call: the hook that opens a file item's file, here
// beneath the scratch folder (the working folder), through no symbolic link.
int xilUtilsCallHost(void *utils, int outputCount, mxArray *outputs[], int inputCount,
                     mxArray *inputs[], const char *name) {
    FUZZ_CHECK(std::strcmp(name, xilHostFunctionName(XIL_HOOK_OPEN_TARGET_FILE)) == 0,
               "the exchanges call no host function but the file hook, yet %s was called", name);
    FUZZ_CHECK(utils == scripted::utilities(), "a hook called with foreign utilities");
    FUZZ_CHECK(outputCount == 1 && inputCount == 4 && mxIsChar(inputs[3]),
               "the file hook takes the path as its fourth input and gives one output");
    char *path = mxArrayToString(inputs[3]);
    const int folder = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(path != nullptr && folder >= 0, "the hook's path or folder is missing");
    auto opened = qsim::xil::openFileBeneath(folder, path);
    // Folder and path are released before the result is looked at, so a refusal leaks neither.
    close(folder);
    mxFree(path);
    if (!opened.ok()) {
        // Recorded like a raised error, so a later send or run counts in runsAfterError.
        record().errorIds.emplace_back("XIL:hooks:TargetFileRefused");
        return 1;
    }
    outputs[0] = mxCreateDoubleScalar(opened.value());
    return 0;
}

}  // extern "C"
