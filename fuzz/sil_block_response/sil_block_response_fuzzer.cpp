/* The SIL block's response handling fed arbitrary response payloads.
 *
 * The block's real exchange code (blockOutputs, blockRunCommand, the response-item handlers,
 * the target IO file table) runs on a SimStruct of its own against scripted XIL services that
 * deliver the input as response payloads. Input: one byte choosing the exchange (step, start
 * or a plain command) and, optionally, a missing slot; then payloads, each a flag byte (odd:
 * RESP_COMPLETE, even: RESP_MESSAGE_COMPLETE), a 16-bit little-endian length and that many
 * bytes (cut at the input's end). What must hold: the exchange ends without touching memory
 * outside the payload; it raises at most one error and then neither sends nor runs again; it
 * stops at the first payload with flag 2; the output port changes only to four bytes that
 * follow an output-data item type in a delivered payload; and the call leaves no mx memory or
 * array behind except the block's persistent file table. Files named by file items are
 * created in a private scratch folder that is emptied after every input. */
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_private_folder.h"
#include "host/mx_memory.h"
#include "scripted_services.h"
extern "C" {
#include "sil_block_internal.h"
}

namespace {

constexpr float kUntouchedOutput = -12345.5f;
constexpr float kInput = 0.75f;

std::filesystem::path scratchFolder;

void removeScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(scratchFolder, ec);
}

std::vector<scripted::Payload> parsePayloads(const uint8_t *data, size_t size, size_t pos) {
    std::vector<scripted::Payload> script;
    while (pos < size && script.size() < 64) {
        scripted::Payload p;
        p.flag = (data[pos++] & 1) ? RESP_COMPLETE : RESP_MESSAGE_COMPLETE;
        size_t length = 0;
        if (pos < size) length = data[pos++];
        if (pos < size) length |= size_t(data[pos++]) << 8;
        if (length > size - pos) length = size - pos;
        p.bytes.assign(data + pos, data + pos + length);
        pos += length;
        script.push_back(std::move(p));
    }
    return script;
}

// True when the four bytes of y follow an item type 1 somewhere in a delivered payload.
bool outputCameFromAPayload(const scripted::Record &r, const uint8_t y[4]) {
    for (size_t i = 0; i < r.delivered; ++i) {
        const std::vector<uint8_t> &b = r.script[i].bytes;
        for (size_t k = 0; k + 5 <= b.size(); ++k)
            if (b[k] == RESP_OUTPUT_DATA && std::memcmp(&b[k + 1], y, 4) == 0) return true;
    }
    return false;
}

struct Block {
    SsModelInfo info{};
    SimStruct S{};
    SsPortInfo input{}, output{};
    float u = kInput, y = kUntouchedOutput;
    bool hit = true;
    void *pwork[BLOCK_NUM_PWORK] = {};
    XilIOBufferHandle io{};
    int32_t commError = 0, started = 1;

    Block() {
        info.t = 0.125;
        S.path = "qsim_root/TmpSFcnForModelReference_Quillet";
        S.mdlInfo = &info;
        input.signal = &u;
        input.sampleTimeIndex = 0;
        output.signal = &y;
        S.inputs = &input;
        S.outputs = &output;
        S.numInputPorts = S.numOutputPorts = 1;
        S.sampleHits = &hit;
        S.numPWork = BLOCK_NUM_PWORK;
        S.pwork = pwork;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    scratchFolder = fuzzing::makePrivateFolder("quillet-fuzz-sil-block");
    FUZZ_CHECK(chdir(scratchFolder.c_str()) == 0, "chdir(%s)", scratchFolder.c_str());
    std::atexit(removeScratchFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint8_t selector = size > 0 ? data[0] : 0;
    scripted::reset(parsePayloads(data, size, 1));
    const qsim::MxMemoryStats before = qsim::mxMemoryStats();

    Block b;
    scripted::setIOBuffer(&b.io);
    {
        qsim::MexCallScope call;  // one method call of the simulator
        auto *files = static_cast<TargetIOFileTable *>(mxCalloc(1, sizeof(TargetIOFileTable)));
        mexMakeMemoryPersistent(files);
        files->lastFileId = -1;
        b.pwork[SLOT_IO_BUFFER] = &b.io;
        b.pwork[SLOT_TARGET_IO_FILES] = files;
        b.pwork[SLOT_COMM_ERROR_OCCURRED] = &b.commError;
        b.pwork[SLOT_IS_XIL_APPLICATION_STARTED] = &b.started;
        b.pwork[SLOT_XIL_UTILS] = scripted::utilities();
        b.pwork[SLOT_COMMS] = scripted::comms();
        b.pwork[SLOT_XIL_SERVICE] = scripted::service();
        // Bit 7: one slot the exchange needs is missing.
        if (selector & 0x80) {
            static const int kSlots[] = {
                SLOT_IO_BUFFER, SLOT_TARGET_IO_FILES, SLOT_COMM_ERROR_OCCURRED,
                SLOT_XIL_UTILS, SLOT_COMMS,           SLOT_XIL_SERVICE};
            b.pwork[kSlots[((selector >> 4) & 7) % 6]] = nullptr;
        }

        switch (selector % 3) {
            case 0:
                blockOutputs(&b.S, 0);
                break;
            case 1:
                (void)blockRunCommand(&b.S, CMD_START, EXCHANGE_START);
                break;
            default:
                (void)blockRunCommand(&b.S, CMD_TERMINATE, EXCHANGE_COMMON);
                break;
        }

        const scripted::Record &r = scripted::record();
        FUZZ_CHECK(r.errorIds.size() <= 1, "%zu errors raised in one exchange", r.errorIds.size());
        FUZZ_CHECK(r.runsAfterError == 0, "the exchange went on after raising %s",
                   r.errorIds.front().c_str());
        for (size_t i = 0; i + 1 < r.delivered; ++i)
            FUZZ_CHECK(r.script[i].flag != RESP_COMPLETE,
                       "payload %zu had flag 2 but the exchange read on", i);
        FUZZ_CHECK(r.sent.size() <= 1, "%zu commands sent in one exchange", r.sent.size());
        if (selector % 3 == 0 && !r.sent.empty()) {
            uint32_t first = 0, second = 0;
            uint8_t input[4];
            FUZZ_CHECK(r.sent[0].size() == CMD_STEP_SIZE &&
                           xilReadStepCommand(r.sent[0].data(), &first, &second, input) &&
                           first == 0 && second == 1,
                       "the step exchange sent %zu bytes that are no step command",
                       r.sent[0].size());
        }
        uint8_t y[4];
        std::memcpy(y, &b.y, 4);
        if (std::memcmp(&b.y, &kUntouchedOutput, 4) != 0)
            FUZZ_CHECK(selector % 3 == 0 && outputCameFromAPayload(r, y),
                       "the output changed to bytes no output item carried");
        if (b.pwork[SLOT_TARGET_IO_FILES] != nullptr) {
            FUZZ_CHECK(files->count >= 0 && files->lastFileId >= -1, "file table count %d last %d",
                       files->count, files->lastFileId);
            closeTargetIOFiles(&b.S);
        } else {
            mxFree(files);
        }
    }
    std::free(b.io.buffer);

    const qsim::MxMemoryStats after = qsim::mxMemoryStats();
    FUZZ_CHECK(after.liveArrays == before.liveArrays, "%zu arrays left behind",
               after.liveArrays - before.liveArrays);
    FUZZ_CHECK(after.liveBlocks == before.liveBlocks, "%zu mx memory blocks left behind",
               after.liveBlocks - before.liveBlocks);
    std::error_code ec;
    if (!std::filesystem::is_empty(scratchFolder, ec))
        for (const auto &entry : std::filesystem::directory_iterator(scratchFolder, ec))
            std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
