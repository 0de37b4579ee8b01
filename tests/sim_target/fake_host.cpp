/*
 * Plays the simulator for a block under test and records its calls as lines of text that tests can
 * compare. A Block owns a SimStruct, points its entry functions at the static functions of Entries
 * and puts its own address in hostData, through which of() finds the Block again in a callback.
 * What the block declares during registration fills the port, DWork and data type tables;
 * allocateRunTime turns these into storage and so has to come afterwards. The C functions at the
 * end record model-reference settings on the same Block, or in global lists when the SimStruct has
 * no hostData.
 */
#include "fake_host.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "slmr.h"

namespace fake {

// Writes a double so that equal text means equal value: 17 significant digits tell any two doubles
// apart, so 0.25 stays 0.25 while 0.1 becomes 0.10000000000000001. NaN and infinity get fixed
// spellings that do not depend on the C library.
std::string num(double v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Large enough: the longest results, such as -1.7976931348623157e+308, have 24 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    // Negative zero compares equal to 0, so only the sign bit tells them apart.
    if (v == 0 && std::signbit(v)) return "-0";
    return text;
}

// hostData must point to a Block. Callers that may get a SimStruct without one have to test it
// first, as record() does.
Block &of(SimStruct *S) { return *static_cast<Block *>(S->hostData); }

// Both lists live as long as the process, so entries made by one test remain for the next unless
// they are cleared.
std::vector<std::string> unattachedEvents;
std::vector<Checksum> unattachedChecksums;

namespace {

// A null pointer gives the bare word null, which the quotes keep apart from the text 'null'.
std::string quoted(const char *t) { return t ? "'" + std::string(t) + "'" : "null"; }

// Copies each value out with memcpy, so data need not be aligned. The values 1 and -2 give
// i32=[1,-2]; a count of 0 gives i32=[].
std::string int32s(const void *data, int count) {
    std::string out = "i32=[";
    for (int i = 0; i < count; ++i) {
        int32_t v;
        std::memcpy(&v, static_cast<const char *>(data) + 4 * i, 4);
        out += (i ? "," : "") + std::to_string(v);
    }
    return out + "]";
}

std::string bytes(const void *data, int count) {
    std::string out = "b=[";
    for (int i = 0; i < count; ++i) {
        // Read as unsigned char, so that 0xFF appears as 255 and not as a negative number.
        out += (i ? "," : "") + std::to_string(static_cast<const unsigned char *>(data)[i]);
    }
    return out + "]";
}

// data is an array of C string pointers. The count alone ends the loop, so a null entry is printed
// and does not stop it.
std::string texts(const void *data, int count) {
    const char *const *list = static_cast<const char *const *>(data);
    std::string out = "texts=[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + quoted(list[i]);
    return out + "]";
}

// Tells how the untyped data pointer of a host operation is to be read. The Fill kinds and PortId
// also write an answer back through it.
enum class Data {
    None,
    Double,
    Text,
    Byte,
    Bytes3,
    Int32,
    Int32s,
    Texts1,
    Texts2,
    PortId,
    Symbols,
    FillInt32,
    FillPointer,
    DataMap
};

// Maps an operation number to the form of its data. The kind decides how many bytes are read or
// written, so a wrong entry here makes recordHostCall touch memory the block did not provide. An
// operation that is not listed is logged as unknown and its data left alone.
const std::map<int, Data> &dataKinds() {
    static const std::map<int, Data> kinds = {
        {113, Data::None},      {261, Data::None},   {91, Data::Double},      {70, Data::Double},
        {71, Data::Double},     {90, Data::Int32s},  {294, Data::Text},       {174, Data::Int32s},
        {244, Data::None},      {67, Data::Byte},    {68, Data::Text},        {39, Data::None},
        {69, Data::Double},     {260, Data::None},   {302, Data::None},       {106, Data::Int32},
        {107, Data::Int32},     {327, Data::PortId}, {141, Data::Byte},       {142, Data::Bytes3},
        {158, Data::Byte},      {136, Data::Double}, {137, Data::Double},     {138, Data::Double},
        {139, Data::Double},    {42, Data::Text},    {246, Data::None},       {323, Data::None},
        {84, Data::None},       {143, Data::Byte},   {229, Data::None},       {197, Data::Byte},
        {268, Data::Text},      {207, Data::Byte},   {217, Data::Byte},       {250, Data::Byte},
        {296, Data::None},      {326, Data::None},   {75, Data::Texts2},      {72, Data::Symbols},
        {132, Data::FillInt32}, {299, Data::Text},   {252, Data::None},       {148, Data::None},
        {74, Data::Texts1},     {73, Data::Texts1},  {95, Data::FillPointer}, {96, Data::FillInt32},
        {64, Data::DataMap}};
    return kinds;
}

// The record of op 72 as the block lays it out.
struct SymbolRecord {
    // The record is copied as raw bytes, so the order and types of these fields must match what
    // the block passes.
    const char *modelName;
    const void *symbols;
    int32_t count;
};

}  // namespace

// Builds one line per call from operation, integer argument and decoded data: operation 106 with
// argument 0 and the value 7 gives "host 106 0 i32=[7]". An unknown operation, or null where data
// is expected, is still logged, but returns before anything is read or filled in.
void Block::recordHostCall(int op, int intArg, void *data) {
    std::string line = "host " + std::to_string(op) + " " + std::to_string(intArg);
    auto kind = dataKinds().find(op);
    if (kind == dataKinds().end()) {
        log(line + " unknown");
        return;
    }
    if (kind->second != Data::None && data == nullptr) {
        log(line + " null-data");
        return;
    }
    switch (kind->second) {
        case Data::None:
            // Data on an operation that takes none is marked in the line, so a comparison with the
            // expected text fails.
            if (data != nullptr) line += " unexpected-data";
            break;
        case Data::Double: {
            double v;
            std::memcpy(&v, data, sizeof v);
            line += " d=" + num(v);
            break;
        }
        case Data::Text:
            line += " s=" + quoted(static_cast<const char *>(data));
            break;
        case Data::Byte:
            line += " " + bytes(data, 1);
            break;
        case Data::Bytes3:
            line += " " + bytes(data, 3);
            break;
        case Data::Int32:
            line += " " + int32s(data, 1);
            break;
        case Data::Int32s:
            // The integer argument is the number of values here, so the block must pass an array
            // at least that long.
            line += " " + int32s(data, intArg);
            break;
        case Data::Texts1:
            line += " " + texts(data, 1);
            break;
        case Data::Texts2:
            line += " " + texts(data, 2);
            break;
        case Data::PortId: {
            // The record consists of two pointers: a text, then the address of the integer that
            // receives the identifier.
            const char *const *record = static_cast<const char *const *>(data);
            int32_t *identifier;
            std::memcpy(&identifier, static_cast<char *>(data) + sizeof(void *), sizeof identifier);
            int32_t value = 0;
            // Identifiers are handed out in queue order, and 0 once the queue is empty: with 7 and
            // 9 queued, three calls get 7, 9 and 0.
            if (!portIdentifiers.empty()) {
                value = portIdentifiers.front();
                portIdentifiers.pop_front();
            }
            *identifier = value;
            line += " s=" + quoted(record[0]) + " fill=" + std::to_string(value);
            break;
        }
        case Data::Symbols: {
            SymbolRecord record;
            std::memcpy(&record, data, sizeof record);
            // Only the address of the list is kept, so it can be read only while the block's own
            // list exists.
            symbolListRecord = record.symbols;
            line += " model=" + quoted(record.modelName) + " count=" + std::to_string(record.count);
            break;
        }
        case Data::FillInt32: {
            // Two operations share this kind: 132 asks for the data type id, 96 for the context
            // task id.
            int32_t value = op == 132 ? dataTypeId : contextTaskId;
            std::memcpy(data, &value, sizeof value);
            line += " fill=" + std::to_string(value);
            break;
        }
        case Data::FillPointer:
            // Writes the marker into the caller's pointer variable. The value stays out of the
            // line because an address can change from run to run.
            std::memcpy(data, &runMarker, sizeof runMarker);
            line += " fill-pointer";
            break;
        case Data::DataMap:
            // Keeps the block's own address, so a test can check that it is the map inside the
            // instance.
            dataMapAddress = data;
            line += " data-map";
            break;
    }
    log(line);
}

// The functions are static so that they fit the plain function pointers of the SimStruct. The ones
// that take a declaration return 1 when they accept it and 0 when they refuse, and a refusal
// leaves the tables as they were.
struct Entries {
    static int generic(SimStruct *S, int op, int intArg, void *data) {
        Block &b = of(S);
        b.recordHostCall(op, intArg, data);
        // The call has been recorded and its data filled by now, so an answer set by the test
        // changes the return value only. Without one the result is 1.
        auto answer = b.answers.find(op);
        return answer == b.answers.end() ? 1 : answer->second;
    }
    // Shared by inputs and outputs: field and count refer to the matching members of the
    // SimStruct. A second call replaces the vector's contents, so port pointers taken earlier must
    // not be used after it.
    static int ports(Block &b, std::vector<SsPortInfo> &ports, SsPortInfo *&field, int &count,
                     int n, bool refuse, const char *what) {
        b.log(std::string(what) + " " + std::to_string(n) + (refuse ? " refused" : ""));
        if (refuse) return 0;
        ports.assign(n, SsPortInfo{});
        for (auto &p : ports) {
            // -1 marks a value not yet set, so a test can see which settings the block really
            // made.
            p.dataTypeId = -1;
            p.sampleTime = -1.0;
            p.offsetTime = -1.0;
            p.sampleTimeIndex = -1;
            p.attributes = 0xFFFFFFFFu;  // so that every bit the block clears shows
            p.identifier = 0x5A5A;
        }
        field = ports.data();
        count = n;
        return 1;
    }
    static int inputs(SimStruct *S, int n) {
        Block &b = of(S);
        return ports(b, b.inputs_, S->inputs, S->numInputPorts, n, b.refuseInputPorts,
                     "entry inputs");
    }
    static int outputs(SimStruct *S, int n) {
        Block &b = of(S);
        return ports(b, b.outputs_, S->outputs, S->numOutputPorts, n, b.refuseOutputPorts,
                     "entry outputs");
    }
    static int dims(Block &b, SsPortInfo *ports, int count, int port, const SsDimsInfo *d,
                    bool refuse, const char *what) {
        // The line is built before the port is checked, so a request for a port that does not
        // exist is visible too.
        std::string line = std::string(what) + " " + std::to_string(port) +
                           " width=" + std::to_string(d->width) + " dims=[";
        for (int i = 0; i < d->numDims; ++i) line += (i ? "," : "") + std::to_string(d->dims[i]);
        b.log(line + "]" + (refuse ? " refused" : ""));
        if (refuse || port < 0 || port >= count) return 0;
        ports[port].width = d->width;
        ports[port].numDims = d->numDims;
        // At most two dimensions are stored. With three, the log lists all of them and numDims is
        // 3, but the port keeps just the first two.
        for (int i = 0; i < d->numDims && i < 2; ++i) ports[port].dims[i] = d->dims[i];
        return 1;
    }
    static int inputDims(SimStruct *S, int port, const SsDimsInfo *d) {
        Block &b = of(S);
        return dims(b, S->inputs, S->numInputPorts, port, d, b.refuseInputDims, "entry input-dims");
    }
    static int outputDims(SimStruct *S, int port, const SsDimsInfo *d) {
        Block &b = of(S);
        return dims(b, S->outputs, S->numOutputPorts, port, d, b.refuseOutputDims,
                    "entry output-dims");
    }
    static int numDWork(SimStruct *S, int n) {
        Block &b = of(S);
        b.log("entry dwork " + std::to_string(n) + (b.refuseDWork ? " refused" : ""));
        if (b.refuseDWork) return 0;
        // Entries start without memory; their data pointers are set in allocateRunTime, once type
        // and width are known.
        b.dwork_.assign(n, SsDWork{-1, 0, nullptr});
        S->dwork = b.dwork_.data();
        S->numDWork = n;
        return 1;
    }
    static int dataTypeSize(SimStruct *S, int id, int size) {
        Block &b = of(S);
        b.log("entry dtype-size " + std::to_string(id) + " " + std::to_string(size) +
              (b.refuseDataTypeSize ? " refused" : ""));
        if (b.refuseDataTypeSize) return 0;
        // The size registered here serves both dataTypeSizeOf and the byte count in
        // allocateRunTime. Registering an id again replaces its size.
        b.dataTypeSizes[id] = size;
        return 1;
    }
    // Answers double and single directly and other types from the registered sizes, with 0 for an
    // unknown id. This query is not logged.
    static int dataTypeSizeOf(SimStruct *S, int id) {
        if (id == SS_DOUBLE) return 8;
        if (id == SS_SINGLE) return 4;
        const auto &sizes = of(S).dataTypeSizes;
        auto size = sizes.find(id);
        return size == sizes.end() ? 0 : size->second;
    }
};

// The SimStruct receives pointers to this object and its members, so a Block must stay at its
// address while the SimStruct is in use. Passing false for hostFunction or dworkEntry leaves that
// entry null, which lets a test play a host that does not offer it.
Block::Block(int mode, bool hostFunction, bool dworkEntry) {
    info_.mode = mode;
    info_.root = &s_;
    info_.fixedStepSize = 0.001;
    s_.sfcnName = "Quillet_msf";
    s_.path = "qsim_root/Model";
    s_.modelName = "qsim_root";
    s_.mdlInfo = &info_;
    s_.hostData = this;
    s_.entries.setNumInputPorts = Entries::inputs;
    s_.entries.setNumOutputPorts = Entries::outputs;
    s_.entries.setInputPortDimensionInfo = Entries::inputDims;
    s_.entries.setOutputPortDimensionInfo = Entries::outputDims;
    s_.entries.setNumDWork = dworkEntry ? Entries::numDWork : nullptr;
    s_.entries.setDataTypeSize = Entries::dataTypeSize;
    s_.entries.getDataTypeSize = Entries::dataTypeSizeOf;
    s_.entries.genericFcn = hostFunction ? Entries::generic : nullptr;
    s_.sampleTimes = sampleTimes_;
    s_.offsetTimes = offsetTimes_;
    s_.sampleTimeTaskIds = taskIds_;
    s_.sampleHits = hits_;
}

Block::~Block() = default;

// Recovers the operation numbers from the log, in call order. Lines starting with "entry", "slmr"
// or "fxp" do not match the pattern and drop out; unknown operations and those with null data are
// included.
std::vector<int> Block::operations() const {
    std::vector<int> ops;
    for (const auto &e : events) {
        int op;
        if (std::sscanf(e.c_str(), "host %d", &op) == 1) ops.push_back(op);
    }
    return ops;
}

bool Block::called(int operation) const {
    for (int op : operations()) {
        if (op == operation) return true;
    }
    return false;
}

// Gives the index of the first event that starts with prefix, or -1, so two results can be
// compared to check order. "host 9" also matches "host 95 0"; a space after the number makes it
// exact.
int Block::find(const std::string &prefix) const {
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

// Gives the declared DWork its memory, zeroed. Calling it again releases the earlier buffers, so
// pointers from before are then invalid.
void Block::allocateRunTime(int firstSampleTaskId) {
    taskIds_[0] = firstSampleTaskId;
    dworkData_.clear();
    for (auto &d : dwork_) {
        auto size = dataTypeSizes.find(d.dataTypeId);
        // Bytes are the registered size times the width: size 4 and width 3 give 12. Only sizes
        // registered by the block count here, not the built-in ones of dataTypeSizeOf.
        size_t bytes =
            size == dataTypeSizes.end() ? 0 : static_cast<size_t>(size->second) * d.width;
        dworkData_.emplace_back(bytes, 0);
        // An entry of no bytes, through an unregistered type or a width of 0, gets null.
        d.data = bytes ? dworkData_.back().data() : nullptr;
    }
    // Only the first port on each side is connected to a value; further ports get no signal here.
    if (!inputs_.empty()) inputs_[0].signal = &inputValue_;
    if (!outputs_.empty()) outputs_[0].signal = &outputValue_;
}

}  // namespace fake

// ---- The model-reference settings, recorded on the calling block. ----

using fake::Checksum;
using fake::of;

// Settings made on a SimStruct that is not a fake::Block (the glue's command-line call).
static void record(SimStruct *S, std::string line) {
    if (S->hostData)
        of(S).log(std::move(line));
    else
        fake::unattachedEvents.push_back(std::move(line));
}

static std::string flag(bool b) { return b ? "true" : "false"; }

extern "C" {

void slmrSetDataDictionarySet(SimStruct *S, const char *d) {
    // d must not be null, since a std::string is made from it.
    record(S, "slmr DataDictionarySet '" + std::string(d) + "'");
}
void slmrSetHasSignalLogging(SimStruct *S, bool b) {
    record(S, "slmr HasSignalLogging " + flag(b));
}
void slmrSetIsInlineParamsOn(SimStruct *S, bool b) {
    record(S, "slmr IsInlineParamsOn " + flag(b));
}
void slmrSetModelRefMaxFreqHz(SimStruct *S, double v) {
    record(S, "slmr MaxFreqHz " + fake::num(v));
}
void slmrSetModelRefAutoSolverStatusFlags(SimStruct *S, int f) {
    record(S, "slmr AutoSolverStatusFlags " + std::to_string(f));
}
void slmrSetHasNonBuiltinLoggedState(SimStruct *S, int count, const char **names) {
    std::string line = "slmr HasNonBuiltinLoggedState " + std::to_string(count) + " [";
    // The null entry ends the loop; count is logged but not relied on. A count of 2 with a and b
    // gives "2 ['a','b',null]".
    for (int i = 0; names != nullptr && names[i] != nullptr; ++i)
        line += (i ? ",'" : "'") + std::string(names[i]) + "'";
    record(S, line + ",null]");
}
void slmrInitializeIOPortDataVectors(SimStruct *S, int in, int out) {
    record(S, "slmr InitializeIOPortDataVectors " + std::to_string(in) + " " + std::to_string(out));
}
void slmrModelRefSetOutputPortDrivenByNonCondExecChart(SimStruct *S, int port, bool b) {
    record(S, "slmr OutputPortDrivenByNonCondExecChart " + std::to_string(port) + " " + flag(b));
}
void slmrModelRefSetOutputPortDrivenByResetITVS(SimStruct *S, int port, bool b) {
    record(S, "slmr OutputPortDrivenByResetITVS " + std::to_string(port) + " " + flag(b));
}
void slmrModelRefSetHasStatesModifiedInOutputUpdate(SimStruct *S, bool b) {
    record(S, "slmr HasStatesModifiedInOutputUpdate " + flag(b));
}
void slmrModelRefSetHasDescExpFcnMdl(SimStruct *S, bool b) {
    record(S, "slmr HasDescExpFcnMdl " + flag(b));
}
void slmrSetModelRefLoggingSaveFormat(SimStruct *S, int f) {
    record(S, "slmr LoggingSaveFormat " + std::to_string(f));
}
void slmrSetDataTypeOverrideSettings(SimStruct *S, int a, int b) {
    record(S, "slmr DataTypeOverrideSettings " + std::to_string(a) + " " + std::to_string(b));
}
void slmrSetRemoveDisableFunc(SimStruct *S, bool b) {
    record(S, "slmr RemoveDisableFunc " + flag(b));
}
void slmrSetRemoveResetFunc(SimStruct *S, bool b) { record(S, "slmr RemoveResetFunc " + flag(b)); }
// Copies four words, so the caller's array must hold at least that many but need not outlive the
// call. The logged line has only the name; the words are found in the checksum list.
void slmrModelRefRegisterSimStateChecksum(SimStruct *S, const char *modelName,
                                          const uint32_t *words) {
    Checksum c{modelName, std::vector<uint32_t>(words, words + 4)};
    (S->hostData ? of(S).checksums : fake::unattachedChecksums).push_back(c);
    record(S, "slmr RegisterSimStateChecksum '" + std::string(modelName) + "'");
}
// The method itself is neither kept nor called; only the fact that it was registered is recorded.
void slmrRegisterSystemInitializeMethod(SimStruct *S, void (*)(SimStruct *)) {
    record(S, "slmr RegisterSystemInitializeMethod");
}
void slmrRegisterSystemResetMethod(SimStruct *S, void (*)(SimStruct *)) {
    record(S, "slmr RegisterSystemResetMethod");
}
void ssFxpSetU32BitRegionCompliant(SimStruct *S, int c) {
    // The different prefix keeps this line out of a search for "slmr".
    record(S, "fxp U32BitRegionCompliant " + std::to_string(c));
}

}  // extern "C"
