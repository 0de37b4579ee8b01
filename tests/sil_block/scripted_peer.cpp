// A scripted Quillet XIL application for the SIL block's response-handling tests: the real
// application (framing, command machine and data-type report from its core library) with a
// model that echoes its input as its output, and with faults injected into what it sends. It
// takes the same transport options as Quillet (the host's start hook launches it in Quillet's
// place). The scenario named by SIL_PEER_SCENARIO rewrites the application's answers to chosen
// commands on their way out; every command code received is appended as one line to the file
// named by SIL_PEER_LOG, when set.
//
// The fault layer sits between the core and its stream: the link wraps tgtStreamSendAll (every
// block the application sends) and tgtRxRead (every command byte it reads), so that nothing
// here spells the framing, the commands or the report again.
//
// Exit status: 0 after command 10, 1 when the stream fails or the host goes away, 2 for a bad
// scenario name.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tgt_command.h"
#include "tgt_lifecycle.h"
#include "tgt_rx.h"
#include "tgt_stream.h"
#include "tgt_tx.h"
#include "xil_protocol.h"

extern "C" {
bool __real_tgtStreamSendAll(const uint8_t *data, size_t size);
bool __wrap_tgtStreamSendAll(const uint8_t *data, size_t size);
int32_t __real_tgtRxRead(uint8_t *dest, uint32_t n);
int32_t __wrap_tgtRxRead(uint8_t *dest, uint32_t n);
}

namespace {

using Bytes = std::vector<uint8_t>;

struct Message {
    uint8_t type;
    Bytes payload;
};
using Answer = std::vector<Message>;

Bytes text(const char *s, bool withNul = true) {
    Bytes b(s, s + std::strlen(s));
    if (withNul) b.push_back(0);
    return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
Bytes u16(size_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes printfItem(const Bytes &t) { return cat({{RESP_PRINTF, 0}, u16(t.size()), t}); }
Bytes fopenItem(uint16_t id, const Bytes &path) {
    return cat({{RESP_FOPEN}, u16(id), u16(path.size()), path});
}
Bytes fprintfItem(uint16_t id, const Bytes &t) {
    return cat({{RESP_FPRINTF, 0}, u16(id), u16(t.size()), t});
}
Message app(uint8_t flag, const Bytes &items) { return {MSG_TYPE_APP, cat({{flag}, items})}; }

bool completes(const Message &m) {
    return m.type == MSG_TYPE_APP && !m.payload.empty() && m.payload[0] == RESP_COMPLETE;
}

// A scripted answer to one command: the messages the application sent for it (any data-type
// report, then the completing response) in, the messages to send instead out.
using Rewrite = std::function<Answer(const Answer &sent)>;

// The application's answer with the items of its completing response replaced by what items
// makes of them (the step's own items are its echoed output).
Rewrite items(std::function<Bytes(const Bytes &own)> rewrite) {
    return [rewrite](const Answer &sent) {
        Answer out(sent.begin(), sent.end() - 1);
        const Bytes &payload = sent.back().payload;
        out.push_back(app(RESP_COMPLETE, rewrite(Bytes(payload.begin() + 1, payload.end()))));
        return out;
    };
}
Rewrite items(const Bytes &replacement) {
    return items([replacement](const Bytes &) { return replacement; });
}
// The answer's messages before the completing response, then the given ones.
Rewrite endWith(const Answer &last) {
    return [last](const Answer &sent) {
        Answer out(sent.begin(), sent.end() - 1);
        out.insert(out.end(), last.begin(), last.end());
        return out;
    };
}
Rewrite withOwnItems(std::function<Answer(const Bytes &own)> build) {
    return [build](const Answer &sent) {
        const Bytes &payload = sent.back().payload;
        return build(Bytes(payload.begin() + 1, payload.end()));
    };
}

struct Scenario {
    std::map<int, Rewrite> answers;  // per command code
    bool closeAfterStep = false;     // end right after the first step's answer (a dead target)
    int exitDelayMs = 0;             // time taken to end after answering command 10
};

std::map<std::string, Scenario> scenarios() {
    std::map<std::string, Scenario> all;
    all["quillet"] = {};
    all["double-size-4"] = {{{CMD_START, items({RESP_TYPE_SIZE, TYPE_ID_DOUBLE, 4})}}};
    all["single-size-8"] = {{{CMD_START, items({RESP_TYPE_SIZE, TYPE_ID_SINGLE, 8})}}};
    all["unknown-type-id"] = {{{CMD_START, items({RESP_TYPE_SIZE, 7, 4})}}};
    // A start answer without the data-type report before it.
    all["start-without-report"] = {{{CMD_START, withOwnItems([](const Bytes &own) {
                                         return Answer{app(RESP_COMPLETE, own)};
                                     })}}};
    // The first step answered twice: every later answer would belong to the step before. Both
    // answers leave in one write, so the host finds the second at that step however the two
    // processes are scheduled.
    all["step-answered-twice"] = {{{CMD_STEP, [](const Answer &sent) {
                                        Answer twice = sent;
                                        twice.insert(twice.end(), sent.begin(), sent.end());
                                        return twice;
                                    }}}};
    all["start-status-0"] = {
        {{CMD_START, items({RESP_STATUS, STATUS_OK, RESP_TYPE_SIZE, TYPE_ID_SINGLE, 4})}}};
    all["start-status-3"] = {{{CMD_START, items({RESP_STATUS, 3})}}};
    all["start-output-item"] = {{{CMD_START, items({RESP_OUTPUT_DATA, 0, 0, 0, 0})}}};
    all["start-short-type-size"] = {{{CMD_START, items({RESP_TYPE_SIZE, TYPE_ID_SINGLE})}}};
    // The start answer in two messages, flag 0 then flag 2, split inside the type-size item.
    all["start-partial"] = {
        {{CMD_START, endWith({app(RESP_PARTIAL, {RESP_STATUS, STATUS_OK, RESP_TYPE_SIZE}),
                              app(RESP_COMPLETE, {TYPE_ID_SINGLE, 4})})}}};
    // A payload with flag 1 holding text, then the output with flag 2.
    all["step-flag-1"] = {{{CMD_STEP, withOwnItems([](const Bytes &own) {
                                return Answer{app(RESP_MESSAGE_COMPLETE, printfItem(text("first"))),
                                              app(RESP_COMPLETE, own)};
                            })}}};
    all["step-text"] = {{{CMD_STEP, items([](const Bytes &own) {
                              return cat({own, printfItem(text("hello"))});
                          })}}};
    // Texts consumed and not printed (no NUL; empty), then one that is printed.
    all["step-text-unprinted"] = {{{CMD_STEP, items([](const Bytes &own) {
                                        return cat({printfItem(text("nonul", false)),
                                                    printfItem({}), own,
                                                    printfItem(text("after"))});
                                    })}}};
    all["step-text-error"] = {{{CMD_STEP, items(cat({{RESP_PRINTF, 9}, u16(0)}))}}};
    all["step-status-6"] = {{{CMD_STEP, items({RESP_STATUS, STATUS_STEP_FAILED})}}};
    all["step-unknown-item"] = {{{CMD_STEP, items({7})}}};
    all["step-type-size-item"] = {{{CMD_STEP, items({RESP_TYPE_SIZE, TYPE_ID_SINGLE, 4})}}};
    // Items cut short by the payload's end.
    all["step-short-status"] = {{{CMD_STEP, items([](const Bytes &own) {
                                      return cat({own, {RESP_STATUS}});
                                  })}}};
    all["step-short-output"] = {{{CMD_STEP, items({RESP_OUTPUT_DATA, 0, 0})}}};
    all["step-short-text"] = {{{CMD_STEP, items(cat({{RESP_PRINTF, 0}, u16(40), text("abc")}))}}};
    // A text item whose declared length runs 1 to 3 bytes past the payload: only a bound that
    // counts the item's fixed fields with the text refuses these.
    for (int over = 1; over <= 3; ++over) {
        all["step-text-over-" + std::to_string(over)] = {
            {{CMD_STEP, items(cat({{RESP_PRINTF, 0}, u16(3 + over), text("ab")}))}}};
    }
    all["step-short-fopen"] = {{{CMD_STEP, items({RESP_FOPEN, 0})}}};
    all["step-short-fprintf"] = {
        {{CMD_STEP, items(cat({{RESP_FPRINTF, 0}, u16(0), u16(9), text("ab")}))}}};
    all["step-short-signal"] = {{{CMD_STEP, items({RESP_SIGNAL})}}};
    // Host files: opened at initialize, written at every step; text for an unopened id and
    // text without NUL are dropped.
    all["files"] = {
        {{CMD_INITIALIZE,
          items(cat({fopenItem(0, text("sil_out0.txt")), fopenItem(1, text("sil_out1.txt")),
                     fprintfItem(0, text("init\n"))}))},
         {CMD_STEP, items([](const Bytes &own) {
              return cat({own, fprintfItem(1, text("s")), fprintfItem(0, text("nonul", false)),
                          fprintfItem(5, text("unopened\n"))});
          })}}};
    // A file text of 300 bytes: its length needs both bytes of the 16-bit field, and the item
    // after it is found only when all of it is stepped over.
    all["file-long-text"] = {
        {{CMD_INITIALIZE, items(cat({fopenItem(0, text("sil_long.txt")),
                                     fprintfItem(0, text((std::string(299, 'L') + "\n").c_str())),
                                     fprintfItem(0, text("end\n"))}))}}};
    all["file-id-gap"] = {{{CMD_INITIALIZE, items(cat({fopenItem(0, text("sil_gap0.txt")),
                                                       fopenItem(2, text("sil_gap2.txt"))}))}}};
    // A file id used again: the next id must be the last one + 1.
    all["file-id-reused"] = {
        {{CMD_INITIALIZE, items(cat({fopenItem(0, text("sil_reuse0.txt")),
                                     fopenItem(0, text("sil_reuse0b.txt"))}))}}};
    all["file-id-back-to-0"] = {
        {{CMD_INITIALIZE,
          items(cat({fopenItem(0, text("sil_back0.txt")), fopenItem(1, text("sil_back1.txt")),
                     fopenItem(0, text("sil_back0b.txt"))}))}}};
    // A file of the path in SIL_PEER_FILE, opened at initialize and written to.
    const char *named = std::getenv("SIL_PEER_FILE");
    all["file-named"] = {
        {{CMD_INITIALIZE, items(cat({fopenItem(0, text(named ? named : "")),
                                     fprintfItem(0, text("written by the application\n"))}))}}};
    all["file-absolute"] = {
        {{CMD_INITIALIZE, items(fopenItem(0, text("/tmp/sil_block_absolute.txt")))}}};
    all["file-dotdot"] = {
        {{CMD_INITIALIZE, items(fopenItem(0, text("sub/../../sil_escape.txt")))}}};
    all["file-no-nul"] = {{{CMD_INITIALIZE, items(cat({fopenItem(0, text("sil_nonul.txt", false)),
                                                       fprintfItem(0, text("x"))}))}}};
    all["fprintf-error"] = {{{CMD_INITIALIZE, items(cat({{RESP_FPRINTF, 3}, u16(0), u16(0)}))}}};
    all["step-signal"] = {{{CMD_STEP, items([](const Bytes &own) {
                                return cat({own, {RESP_SIGNAL, SIGNAL_CODE_SEGV}});
                            })}},
                          true};
    all["step-signal-unknown"] = {{{CMD_STEP, items({RESP_SIGNAL, 9})}}, true};
    // The first code past the four named ones.
    all["step-signal-code-4"] = {{{CMD_STEP, items({RESP_SIGNAL, SIGNAL_CODE_OTHER})}}, true};
    // Never answer a step command, keep reading.
    all["step-silent"] = {{{CMD_STEP, [](const Answer &) { return Answer{}; }}}};
    all["terminate-status-8"] = {{{CMD_TERMINATE, items({RESP_STATUS, STATUS_TERMINATE_FAILED})}}};
    all["slow-exit"] = {{}, false, 1500};
    return all;
}

const Scenario *gScenario = nullptr;

// Codes of the commands read and not answered yet, oldest first: responses leave in the order
// of their commands, so each completing response answers the front one.
std::deque<int> gUnanswered;
// The messages of the front command's answer held back until its completing response, when
// the scenario rewrites that answer.
Answer gHeld;

void logCommand(int code) {
    const char *path = std::getenv("SIL_PEER_LOG");
    if (path == nullptr) return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%d\n", code);
        std::fclose(f);
    }
}

void appendWire(Bytes &wire, const Message &m) {
    wire.push_back(m.type);
    uint8_t length[4];
    xilPutU32(length, uint32_t(m.payload.size()));
    wire.insert(wire.end(), length, length + 4);
    wire.insert(wire.end(), m.payload.begin(), m.payload.end());
}

// The whole messages of one block the application sends (it sends nothing else).
bool splitMessages(const uint8_t *data, size_t size, Answer &messages) {
    while (size > 0) {
        if (size < MSG_HEADER_SIZE) return false;
        const uint32_t length = xilGetU32(data + 1);
        if (length > size - MSG_HEADER_SIZE) return false;
        messages.push_back(
            {data[0], Bytes(data + MSG_HEADER_SIZE, data + MSG_HEADER_SIZE + length)});
        data += MSG_HEADER_SIZE + length;
        size -= MSG_HEADER_SIZE + length;
    }
    return true;
}

// A dead target: the stream closes right after the step's answer has left. The real
// application's close waits for the host to close first: a command the host still sends
// meanwhile is read (and logged) but never answered.
[[noreturn]] void dieAfterStep() {
    uint8_t late = 0;
    if (__real_tgtRxRead(&late, 1) == 0) logCommand(late);
    tgtStreamClose();
    std::exit(1);
}

}  // namespace

// Every command code the application reads is logged and queued for its answer.
int32_t __wrap_tgtRxRead(uint8_t *dest, uint32_t n) {
    const bool readsCode = n == 1 && tgtCommandState() == TGT_STATE_AWAIT_COMMAND;
    const int32_t result = __real_tgtRxRead(dest, n);
    if (result == 0 && readsCode) {
        logCommand(*dest);
        gUnanswered.push_back(*dest);
    }
    return result;
}

// Passes the application's answers through, except those the scenario rewrites; what one
// block held leaves in one block.
bool __wrap_tgtStreamSendAll(const uint8_t *data, size_t size) {
    Answer messages;
    if (!splitMessages(data, size, messages)) return __real_tgtStreamSendAll(data, size);
    Bytes wire;
    bool stepAnswered = false;
    for (const Message &m : messages) {
        const int code = gUnanswered.empty() ? -1 : gUnanswered.front();
        auto rewrite = gScenario->answers.find(code);
        if (rewrite == gScenario->answers.end()) {
            appendWire(wire, m);
        } else {
            gHeld.push_back(m);
            if (completes(m)) {
                for (const Message &out : rewrite->second(gHeld)) appendWire(wire, out);
                gHeld.clear();
            }
        }
        if (completes(m) && !gUnanswered.empty()) {
            stepAnswered = stepAnswered || code == CMD_STEP;
            gUnanswered.pop_front();
        }
    }
    if (!wire.empty() && !__real_tgtStreamSendAll(wire.data(), wire.size())) return false;
    if (stepAnswered && gScenario->closeAfterStep) dieAfterStep();
    return true;
}

int main(int argc, char *argv[]) {
    const char *env = std::getenv("SIL_PEER_SCENARIO");
    std::string name = env != nullptr && *env != '\0' ? env : "quillet";
    const std::map<std::string, Scenario> all = scenarios();
    auto scenario = all.find(name);
    if (scenario == all.end()) {
        std::fprintf(stderr, "scripted_peer: unknown scenario '%s'\n", name.c_str());
        return 2;
    }
    gScenario = &scenario->second;
    if (tgtStartup(argc, argv) != 0) return 1;
    int32_t result;
    do {
        result = tgtRunOnce();
    } while (result == TGT_RUN_GO_ON);
    if (result != TGT_RUN_SHUTDOWN) return 1;
    // A slow exit (the application flushing or tearing down): it must be waited for, not
    // killed.
    std::this_thread::sleep_for(std::chrono::milliseconds(gScenario->exitDelayMs));
    return int(tgtShutdown());
}
