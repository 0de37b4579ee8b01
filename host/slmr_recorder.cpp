/* The setters of slmr.h: each records its arguments with the block's recorder. */
#include "host/slmr_recorder.h"

#include <cstdio>

#include "host/host_record.h"
#include "host/number_text.h"
#include "host/trace.h"
#include "slmr.h"

namespace qsim {

// Turns each setter call into a SetterCall with the setter's name and arguments, traces it if
// tracing is on, and appends it to the recorder of the block's SimStruct, or to the shared orphan
// recorder when there is none. Booleans and integers are widened to double so that one list holds
// them in argument order. The two method registrations also store the pointer in the SimStruct.
// Calls pile up in call order until the recorder is cleared.
void SetterRecorder::record(SetterCall call) { calls_.push_back(std::move(call)); }

// Searches from the newest call backwards and returns a copy, which stays valid when later calls
// make the vector reallocate.
std::optional<SetterCall> SetterRecorder::last(const std::string &name) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->name == name) return *it;
    }
    return std::nullopt;
}

size_t SetterRecorder::countOf(const std::string &name) const {
    size_t n = 0;
    // The comparison yields 0 or 1, so the sum is the number of matches.
    for (const SetterCall &c : calls_) n += c.name == name;
    return n;
}

std::vector<std::string> SetterRecorder::names() const {
    std::vector<std::string> out;
    for (const SetterCall &c : calls_) out.push_back(c.name);
    return out;
}

// Built on first use and shared by all callers, so calls from different SimStructs mix here until
// clear().
SetterRecorder &orphanSetterRecorder() {
    static SetterRecorder r;
    return r;
}

namespace {

// The trace lists arguments by kind, first numbers, then texts, then words. A checksum call for
// model "m" whose first word is 1 starts with ("m", 0x00000001. The text is built before the call
// is moved into the recorder, which would leave it empty.
void record(SimStruct *S, SetterCall call) {
    if (trace::enabled()) {
        std::string args;
        for (double v : call.numbers) args += (args.empty() ? "" : ", ") + numberText(v);
        for (const std::string &t : call.texts) {
            args += (args.empty() ? "" : ", ") + trace::quoted(t.c_str());
        }
        for (uint32_t w : call.words) {
            // Needs 11 bytes: "0x", eight hex digits and the terminating null.
            char buf[16];
            std::snprintf(buf, sizeof buf, "0x%08x", w);
            args += (args.empty() ? "" : ", ") + std::string(buf);
        }
        trace::line(call.name + "(" + args + ")");
    }
    HostRecord *r = hostRecord(S);
    SetterRecorder &recorder = r && r->setters ? *r->setters : orphanSetterRecorder();
    recorder.record(std::move(call));
}

SetterCall numbers(const char *name, std::initializer_list<double> values) {
    SetterCall c;
    c.name = name;
    c.numbers = values;
    return c;
}

}  // namespace
}  // namespace qsim

using qsim::numbers;
using qsim::record;

extern "C" {

void slmrSetDataDictionarySet(SimStruct *S, const char *dictionary) {
    qsim::SetterCall c;
    c.name = "slmrSetDataDictionarySet";
    // A null dictionary and an empty one are recorded alike.
    c.texts.push_back(dictionary ? dictionary : "");
    record(S, std::move(c));
}
void slmrSetHasSignalLogging(SimStruct *S, bool v) {
    record(S, numbers("slmrSetHasSignalLogging", {double(v)}));
}
void slmrSetIsInlineParamsOn(SimStruct *S, bool v) {
    record(S, numbers("slmrSetIsInlineParamsOn", {double(v)}));
}
void slmrSetModelRefMaxFreqHz(SimStruct *S, double v) {
    record(S, numbers("slmrSetModelRefMaxFreqHz", {v}));
}
void slmrSetModelRefAutoSolverStatusFlags(SimStruct *S, int v) {
    record(S, numbers("slmrSetModelRefAutoSolverStatusFlags", {double(v)}));
}
void slmrSetHasNonBuiltinLoggedState(SimStruct *S, int count, const char **names) {
    // The count is recorded as passed and does not steer the loop: a count of 3 with two names
    // before the null gives one number, 3, and two texts. The names are copied, so the caller's
    // array need not outlive the call.
    qsim::SetterCall c = numbers("slmrSetHasNonBuiltinLoggedState", {double(count)});
    // The list ends with a null pointer.
    for (int i = 0; names && names[i] && i < 1024; ++i) c.texts.push_back(names[i]);
    record(S, std::move(c));
}
void slmrInitializeIOPortDataVectors(SimStruct *S, int numInputs, int numOutputs) {
    record(S, numbers("slmrInitializeIOPortDataVectors", {double(numInputs), double(numOutputs)}));
}
void slmrModelRefSetOutputPortDrivenByNonCondExecChart(SimStruct *S, int port, bool v) {
    record(S,
           numbers("slmrModelRefSetOutputPortDrivenByNonCondExecChart", {double(port), double(v)}));
}
void slmrModelRefSetOutputPortDrivenByResetITVS(SimStruct *S, int port, bool v) {
    record(S, numbers("slmrModelRefSetOutputPortDrivenByResetITVS", {double(port), double(v)}));
}
void slmrModelRefSetHasStatesModifiedInOutputUpdate(SimStruct *S, bool v) {
    record(S, numbers("slmrModelRefSetHasStatesModifiedInOutputUpdate", {double(v)}));
}
void slmrModelRefSetHasDescExpFcnMdl(SimStruct *S, bool v) {
    record(S, numbers("slmrModelRefSetHasDescExpFcnMdl", {double(v)}));
}
void slmrSetModelRefLoggingSaveFormat(SimStruct *S, int format) {
    record(S, numbers("slmrSetModelRefLoggingSaveFormat", {double(format)}));
}
void slmrSetDataTypeOverrideSettings(SimStruct *S, int a, int b) {
    record(S, numbers("slmrSetDataTypeOverrideSettings", {double(a), double(b)}));
}
void slmrSetRemoveDisableFunc(SimStruct *S, bool v) {
    record(S, numbers("slmrSetRemoveDisableFunc", {double(v)}));
}
void slmrSetRemoveResetFunc(SimStruct *S, bool v) {
    record(S, numbers("slmrSetRemoveResetFunc", {double(v)}));
}
void slmrModelRefRegisterSimStateChecksum(SimStruct *S, const char *modelName,
                                          const uint32_t *words) {
    qsim::SetterCall c;
    c.name = "slmrModelRefRegisterSimStateChecksum";
    c.texts.push_back(modelName ? modelName : "");
    // Exactly four words are read, so a non-null pointer must lead to at least four. Null leaves
    // the list empty, which differs from four zero words.
    if (words) c.words.assign(words, words + 4);
    record(S, std::move(c));
}
void slmrRegisterSystemInitializeMethod(SimStruct *S, void (*method)(SimStruct *S)) {
    // Only whether a method was given is recorded, as 1 or 0; the pointer itself goes into the
    // SimStruct below.
    record(S, numbers("slmrRegisterSystemInitializeMethod", {method ? 1.0 : 0.0}));
    // A null method overwrites one registered earlier, so this also unregisters.
    if (S) S->methods.systemInitialize = method;
}
void slmrRegisterSystemResetMethod(SimStruct *S, void (*method)(SimStruct *S)) {
    record(S, numbers("slmrRegisterSystemResetMethod", {method ? 1.0 : 0.0}));
    if (S) S->methods.systemReset = method;
}
void ssFxpSetU32BitRegionCompliant(SimStruct *S, int compliant) {
    // The int is kept as given, not reduced to 0 or 1.
    record(S, numbers("ssFxpSetU32BitRegionCompliant", {double(compliant)}));
}

}  // extern "C"
