// A scripted stand-in for the Quillet XIL application, for the SIL block's response-handling
// tests. It takes the same transport options as Quillet (the host's start hook launches it in
// Quillet's place), reads the host's command stream and answers each command like Quillet
// does, except where the scenario named by SIL_PEER_SCENARIO scripts another answer.
// The step answer echoes the input bytes as the output. Every command code received is
// appended as one line to the file named by SIL_PEER_LOG, when set.
//
// Exit status: 0 after command 10, 1 when the stream fails or the host goes away, 2 for a
// bad scenario name.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rtiostream.h"
#include "xil_protocol.h"
#include "rtiostream_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Message {
    uint8_t type;
    Bytes payload;
};
using Answer = std::vector<Message>;

constexpr uint8_t kTypeApp = 1;
constexpr uint8_t kTypeAssumptions = 3;
constexpr uint8_t kPartial = 0, kMessageComplete = 1, kComplete = 2;

int gStream = -1;
bool gServer = true;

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
Bytes printfItem(const Bytes &t) { return cat({{2, 0}, u16(t.size()), t}); }
Bytes fopenItem(uint16_t id, const Bytes &path) {
    return cat({{3}, u16(id), u16(path.size()), path});
}
Bytes fprintfItem(uint16_t id, const Bytes &t) { return cat({{4, 0}, u16(id), u16(t.size()), t}); }
Message app(uint8_t flag, const Bytes &items) { return {kTypeApp, cat({{flag}, items})}; }

// The data-type report Quillet sends before answering the start command.
const Answer kReport = {{kTypeAssumptions, {1}}, {kTypeAssumptions, {4, 0, 1, 1, 2, 0, 1, 1}}};

Answer withReport(Answer rest) {
    Answer all = kReport;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// The input bytes of the step command being answered; the echoed output item repeats them.
uint8_t gInput[4];
Bytes echoItem() { return {1, gInput[0], gInput[1], gInput[2], gInput[3]}; }

// What a scenario changes: per command code, the answer (built when the command arrives).
using AnswerFn = std::function<Answer()>;
struct Scenario {
    std::map<int, AnswerFn> answers;
    bool silentOnStep = false;    // never answer a step command, keep reading
    bool closeAfterStep = false;  // end right after answering the first step (a dead target)
    int exitDelayMs = 0;          // time the peer takes to end after answering command 10
    bool oneWrite = false;        // send each answer's messages in one write
};

AnswerFn respond(const Bytes &items) {
    return [items] { return Answer{app(kComplete, items)}; };
}
AnswerFn respondToStart(const Bytes &items) {
    return [items] { return withReport({app(kComplete, items)}); };
}
AnswerFn respondToStep(std::function<Bytes()> items) {
    return [items] { return Answer{app(kComplete, items())}; };
}

std::map<std::string, Scenario> scenarios() {
    std::map<std::string, Scenario> all;
    all["quillet"] = {};
    all["double-size-4"] = {{{0, respondToStart({6, 0, 4})}}};
    all["single-size-8"] = {{{0, respondToStart({6, 1, 8})}}};
    all["unknown-type-id"] = {{{0, respondToStart({6, 7, 4})}}};
    // A start answer without the data-type report before it.
    all["start-without-report"] = {{{0, respond({6, 1, 4})}}};
    // The first step answered twice: every later answer would belong to the step before.
    all["step-answered-twice"] = {
        {{3, [] {
              return Answer{app(kComplete, echoItem()), app(kComplete, echoItem())};
          }}}};
    // Both answers in one write, so the host finds the second at that step however the two
    // processes are scheduled.
    all["step-answered-twice"].oneWrite = true;
    all["start-status-0"] = {{{0, respondToStart({0, 0, 6, 1, 4})}}};
    all["start-status-3"] = {{{0, respondToStart({0, 3})}}};
    all["start-output-item"] = {{{0, respondToStart({1, 0, 0, 0, 0})}}};
    all["start-short-type-size"] = {{{0, respondToStart({6, 1})}}};
    // The start answer in two messages, flag 0 then flag 2, split inside the type-size item.
    all["start-partial"] = {
        {{0, [] {
              return withReport({app(kPartial, {0, 0, 6}), app(kComplete, {1, 4})});
          }}}};
    // A payload with flag 1 holding text, then the output with flag 2.
    all["step-flag-1"] = {{{3, [] {
                                return Answer{app(kMessageComplete, printfItem(text("first"))),
                                              app(kComplete, echoItem())};
                            }}}};
    all["step-text"] = {{{3, respondToStep([] {
                              return cat({echoItem(), printfItem(text("hello"))});
                          })}}};
    // Texts consumed and not printed (no NUL; empty), then one that is printed.
    all["step-text-unprinted"] = {{{3, respondToStep([] {
                                        return cat({printfItem(text("nonul", false)),
                                                    printfItem({}), echoItem(),
                                                    printfItem(text("after"))});
                                    })}}};
    all["step-text-error"] = {{{3, respond(cat({{2, 9}, u16(0)}))}}};
    all["step-status-6"] = {{{3, respond({0, 6})}}};
    all["step-unknown-item"] = {{{3, respond({7})}}};
    all["step-type-size-item"] = {{{3, respond({6, 1, 4})}}};
    // Items cut short by the payload's end.
    all["step-short-status"] = {{{3, respondToStep([] { return cat({echoItem(), {0}}); })}}};
    all["step-short-output"] = {{{3, respond({1, 0, 0})}}};
    all["step-short-text"] = {{{3, respond(cat({{2, 0}, u16(40), text("abc")}))}}};
    // A text item whose declared length runs 1 to 3 bytes past the payload: only a bound that
    // counts the item's fixed fields with the text refuses these.
    for (int over = 1; over <= 3; ++over) {
        all["step-text-over-" + std::to_string(over)] = {
            {{3, respond(cat({{2, 0}, u16(3 + over), text("ab")}))}}};
    }
    all["step-short-fopen"] = {{{3, respond({3, 0})}}};
    all["step-short-fprintf"] = {{{3, respond(cat({{4, 0}, u16(0), u16(9), text("ab")}))}}};
    all["step-short-signal"] = {{{3, respond({5})}}};
    // Host files: opened at initialize, written at every step; text for an unopened id and
    // text without NUL are dropped.
    all["files"] = {
        {{1, respond(cat({fopenItem(0, text("sil_out0.txt")), fopenItem(1, text("sil_out1.txt")),
                          fprintfItem(0, text("init\n"))}))},
         {3, respondToStep([] {
              return cat({echoItem(), fprintfItem(1, text("s")),
                          fprintfItem(0, text("nonul", false)),
                          fprintfItem(5, text("unopened\n"))});
          })}}};
    // A file text of 300 bytes: its length needs both bytes of the 16-bit field, and the item
    // after it is found only when all of it is stepped over.
    all["file-long-text"] = {
        {{1, respond(cat({fopenItem(0, text("sil_long.txt")),
                          fprintfItem(0, text((std::string(299, 'L') + "\n").c_str())),
                          fprintfItem(0, text("end\n"))}))}}};
    all["file-id-gap"] = {{{1, respond(cat({fopenItem(0, text("sil_gap0.txt")),
                                            fopenItem(2, text("sil_gap2.txt"))}))}}};
    // A file id used again: the next id must be the last one + 1.
    all["file-id-reused"] = {{{1, respond(cat({fopenItem(0, text("sil_reuse0.txt")),
                                               fopenItem(0, text("sil_reuse0b.txt"))}))}}};
    all["file-id-back-to-0"] = {
        {{1, respond(cat({fopenItem(0, text("sil_back0.txt")), fopenItem(1, text("sil_back1.txt")),
                          fopenItem(0, text("sil_back0b.txt"))}))}}};
    // A file of the path in SIL_PEER_FILE, opened at initialize and written to.
    const char *named = std::getenv("SIL_PEER_FILE");
    all["file-named"] = {
        {{1, respond(cat({fopenItem(0, text(named ? named : "")),
                          fprintfItem(0, text("written by the application\n"))}))}}};
    all["file-absolute"] = {{{1, respond(fopenItem(0, text("/tmp/sil_block_absolute.txt")))}}};
    all["file-dotdot"] = {{{1, respond(fopenItem(0, text("sub/../../sil_escape.txt")))}}};
    all["file-no-nul"] = {{{1, respond(cat({fopenItem(0, text("sil_nonul.txt", false)),
                                            fprintfItem(0, text("x"))}))}}};
    all["fprintf-error"] = {{{1, respond(cat({{4, 3}, u16(0), u16(0)}))}}};
    all["step-signal"] = {{{3, respondToStep([] {
                                return cat({echoItem(), {5, 3}});
                            })}},
                          false,
                          true};
    all["step-signal-unknown"] = {{{3, respond({5, 9})}}, false, true};
    // The first code past the four named ones (SIGFPE, SIGILL, SIGABRT, SIGSEGV are 0..3).
    all["step-signal-code-4"] = {{{3, respond({5, 4})}}, false, true};
    all["step-silent"] = {{}, true, false};
    all["terminate-status-8"] = {{{4, respond({0, 8})}}};
    all["slow-exit"] = {{}, false, false, 1500};
    return all;
}

void logCommand(int code) {
    const char *path = std::getenv("SIL_PEER_LOG");
    if (path == nullptr) return;
    if (FILE *f = std::fopen(path, "a")) {
        std::fprintf(f, "%d\n", code);
        std::fclose(f);
    }
}

bool sendAll(const uint8_t *data, size_t size) {
    while (size > 0) {
        size_t sent = 0;
        if (rtIOStreamSend(gStream, data, size, &sent) != 0) return false;
        data += sent;
        size -= sent;
    }
    return true;
}

void appendWire(Bytes &wire, const Message &m) {
    wire.push_back(m.type);
    uint32_t n = uint32_t(m.payload.size());
    for (int i = 0; i < 4; ++i) wire.push_back(uint8_t(n >> (8 * i)));
    wire.insert(wire.end(), m.payload.begin(), m.payload.end());
}

bool sendMessage(const Message &m) {
    Bytes wire;
    appendWire(wire, m);
    return sendAll(wire.data(), wire.size());
}

// Receives exactly size bytes; false when the stream failed or the host went away.
bool recvAll(uint8_t *data, size_t size) {
    while (size > 0) {
        size_t got = 0;
        if (rtIOStreamRecv(gStream, data, size, &got) != 0) return false;
        if (got == 0 && gServer && rtIOStreamPeerState(gStream) == RTIOSTREAM_PEER_AWAITED)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

// The host's command stream: payloads of successive messages, read on demand.
struct CommandStream {
    Bytes pending;
    size_t pos = 0;
    bool read(uint8_t *dst, size_t n) {
        while (pending.size() - pos < n) {
            uint8_t header[5];
            if (!recvAll(header, 5)) return false;
            uint32_t length =
                header[1] | header[2] << 8 | header[3] << 16 | uint32_t(header[4]) << 24;
            if (length > XIL_BUFFER_SIZE) return false;
            Bytes payload(length);
            if (!recvAll(payload.data(), length)) return false;
            pending.erase(pending.begin(), pending.begin() + long(pos));
            pos = 0;
            pending.insert(pending.end(), payload.begin(), payload.end());
        }
        std::memcpy(dst, pending.data() + pos, n);
        pos += n;
        return true;
    }
};

Answer defaultAnswer(int code) {
    switch (code) {
        case 0:
            return withReport({app(kComplete, {6, 1, 4})});
        case 3:
            return {app(kComplete, echoItem())};
        default:
            return {app(kComplete, {})};
    }
}

int serve(const Scenario &scenario) {
    CommandStream commands;
    for (;;) {
        uint8_t code = 0;
        if (!commands.read(&code, 1)) return 1;
        logCommand(code);
        if (code == 10) {
            if (!sendMessage(app(kComplete, {0, 8}))) return 1;
            // A slow exit (the application flushing or tearing down): it must be waited for,
            // not killed.
            std::this_thread::sleep_for(std::chrono::milliseconds(scenario.exitDelayMs));
            return 0;
        }
        uint8_t args[8] = {};
        if (code > 12 || !commands.read(args, 4)) return 1;
        if ((code == 3 || code == 5 || code == 6 || code == 9 || code == 11) &&
            !commands.read(args + 4, 4)) {
            return 1;
        }
        if (code == 3 && !commands.read(gInput, 4)) return 1;
        if (code == 3 && scenario.silentOnStep) continue;
        auto scripted = scenario.answers.find(code);
        Answer answer =
            scripted != scenario.answers.end() ? scripted->second() : defaultAnswer(code);
        if (scenario.oneWrite) {
            Bytes wire;
            for (const Message &m : answer) appendWire(wire, m);
            if (!sendAll(wire.data(), wire.size())) return 1;
        } else {
            for (const Message &m : answer) {
                if (!sendMessage(m)) return 1;
            }
        }
        if (code == 3 && scenario.closeAfterStep) {
            // The real application's close waits for the host to close first: a command the
            // host still sends meanwhile is read (and logged) but never answered.
            uint8_t late = 0;
            if (commands.read(&late, 1)) logCommand(late);
            rtIOStreamClose(gStream);
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char *argv[]) {
    const char *env = std::getenv("SIL_PEER_SCENARIO");
    std::string name = env != nullptr && *env != '\0' ? env : "quillet";
    std::map<std::string, Scenario> all = scenarios();
    auto scenario = all.find(name);
    if (scenario == all.end()) {
        std::fprintf(stderr, "scripted_peer: unknown scenario '%s'\n", name.c_str());
        return 2;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-client") == 0) gServer = std::strcmp(argv[i + 1], "1") != 0;
    }
    std::vector<void *> args(argv, argv + argc);
    gStream = rtIOStreamOpen(argc, args.data());
    if (gStream < 0) return 1;
    int status = serve(scenario->second);
    if (status == 0) rtIOStreamClose(gStream);
    return status;
}
