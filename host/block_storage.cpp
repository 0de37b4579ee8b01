/* The host entries a block registers counts and dimensions through, and the storage the host
 * allocates for ports, sample times, work vectors and DWorks. */
#include <climits>
#include <cstring>

#include "host/block.h"
#include "host/host_record.h"
#include "host/trace.h"

namespace qsim {
namespace {

// Carries out the requests a plug-in makes through the SimStruct's entries and later gives the
// registered items their memory. Each entry finds its Block with of, applies any scripted answer,
// and changes the Block's vectors together with the SimStruct fields that point into them. Ports
// and DWorks begin without buffers; allocateRunTimeStorage adds these from the widths and types
// then in place. It therefore has to run after registration has fixed the counts and sizes.
void traceEntry(const std::string &text, int answer) {
    if (trace::enabled()) trace::line(text + " -> " + std::to_string(answer));
}

// The remaining fields are zeroed, so signal is null. A width still at -1 when
// allocateRunTimeStorage runs makes it fail with an error text, so dynamic widths must be resolved
// before then.
SsPortInfo newPort(bool input) {
    SsPortInfo p{};
    p.width = -1;  // dynamically sized until set
    p.numDims = 1;
    p.dims[0] = -1;
    p.dataTypeId = SS_DYNAMICALLY_TYPED;
    p.sampleTime = SS_INHERITED_SAMPLE_TIME;
    p.offsetTime = 0.0;
    p.sampleTimeIndex = -1;
    // The frame setting starts inherited.
    if (input)
        ssSetPortAttrField(&p, 3, 2, 3u);
    else
        ssSetPortAttrField(&p, 2, 2, 3u);
    return p;
}

}  // namespace

Block *Block::of(SimStruct *S) {
    HostRecord *r = hostRecord(S);
    return r ? r->block : nullptr;
}

// field and count refer to the SimStruct's own members, so vector, pointer and count change
// together. A repeated call discards all earlier port settings. n = 0 is accepted and gives a null
// pointer; a count outside 0 to 1024 answers 0 and changes nothing.
int Block::setPorts(std::vector<SsPortInfo> &ports, SsPortInfo *&field, int &count, int n,
                    bool input) {
    if (n < 0 || n > 1024) return 0;
    ports.assign(static_cast<size_t>(n), newPort(input));
    field = ports.empty() ? nullptr : ports.data();
    count = n;
    return 1;
}

int Block::entrySetNumInputPorts(SimStruct *S, int n) {
    Block *b = of(S);
    int answer = 0;
    if (b) {
        auto scripted = b->script_.setNumInputPorts;
        if (scripted && *scripted == 0)
            answer = 0;
        else {
            answer = b->setPorts(b->inputs_, S->inputs, S->numInputPorts, n, true);
            // A real refusal outranks the script: with a scripted 5, n = 2 answers 5 but n = -1
            // still answers 0.
            if (answer && scripted) answer = *scripted;
        }
    }
    traceEntry("ssSetNumInputPorts(" + std::to_string(n) + ")", answer);
    return answer;
}

int Block::entrySetNumOutputPorts(SimStruct *S, int n) {
    Block *b = of(S);
    int answer = 0;
    if (b) {
        auto scripted = b->script_.setNumOutputPorts;
        if (scripted && *scripted == 0)
            answer = 0;
        else {
            answer = b->setPorts(b->outputs_, S->outputs, S->numOutputPorts, n, false);
            if (answer && scripted) answer = *scripted;
        }
    }
    traceEntry("ssSetNumOutputPorts(" + std::to_string(n) + ")", answer);
    return answer;
}

namespace {

// Checks everything before the first write, so a refused call leaves the port as it was. The width
// is taken as given and not computed from the dimensions; a one-dimensional port gets 0 as its
// second dimension.
int setDims(SsPortInfo *ports, int count, int port, const SsDimsInfo *d) {
    if (port < 0 || port >= count || !d || d->numDims < 1 || d->numDims > 2 || !d->dims) return 0;
    SsPortInfo &p = ports[port];
    p.numDims = d->numDims;
    p.dims[0] = d->dims[0];
    p.dims[1] = d->numDims > 1 ? d->dims[1] : 0;
    p.width = d->width;
    return 1;
}

// Runs for refused requests too, and even with the trace off, so it must cope with a null d, null
// dims and a numDims above 2. Port 0 with width 12 and dimensions 3 and 4 reads "port=0, width=12,
// dims=[3,4]".
std::string dimsText(int port, const SsDimsInfo *d) {
    std::string s = "port=" + std::to_string(port);
    if (d) {
        s += ", width=" + std::to_string(d->width) + ", dims=[";
        for (int i = 0; d->dims && i < d->numDims && i < 2; ++i) {
            s += (i ? "," : "") + std::to_string(d->dims[i]);
        }
        s += "]";
    }
    return s;
}

}  // namespace

int Block::entrySetInputDims(SimStruct *S, int port, const SsDimsInfo *d) {
    Block *b = of(S);
    int answer = 0;
    if (b) {
        auto scripted = b->script_.setInputPortDimensionInfo;
        if (!(scripted && *scripted == 0)) {
            answer = setDims(S->inputs, S->numInputPorts, port, d);
            if (answer && scripted) answer = *scripted;
        }
    }
    traceEntry("ssSetInputPortDimensionInfo(" + dimsText(port, d) + ")", answer);
    return answer;
}

int Block::entrySetOutputDims(SimStruct *S, int port, const SsDimsInfo *d) {
    Block *b = of(S);
    int answer = 0;
    if (b) {
        auto scripted = b->script_.setOutputPortDimensionInfo;
        if (!(scripted && *scripted == 0)) {
            answer = setDims(S->outputs, S->numOutputPorts, port, d);
            if (answer && scripted) answer = *scripted;
        }
    }
    traceEntry("ssSetOutputPortDimensionInfo(" + dimsText(port, d) + ")", answer);
    return answer;
}

int Block::entrySetNumDWork(SimStruct *S, int n) {
    Block *b = of(S);
    int answer = 0;
    // The range is checked before the script, so a scripted answer cannot let an out-of-range
    // count through.
    if (b && n >= 0 && n <= 1024) {
        auto scripted = b->script_.setNumDWork;
        if (!(scripted && *scripted == 0)) {
            // Each DWork starts as one double without data. The plug-in may change type and width
            // through S->dwork, so no memory is allocated yet.
            b->dwork_.assign(static_cast<size_t>(n), SsDWork{SS_DOUBLE, 1, nullptr});
            S->dwork = b->dwork_.empty() ? nullptr : b->dwork_.data();
            S->numDWork = n;
            answer = scripted ? *scripted : 1;
        }
    }
    traceEntry("ssSetNumDWork(" + std::to_string(n) + ")", answer);
    return answer;
}

int Block::entrySetDataTypeSize(SimStruct *S, int id, int size) {
    Block *b = of(S);
    int answer = 0;
    if (b) {
        auto scripted = b->script_.setDataTypeSize;
        if (!(scripted && *scripted == 0)) {
            answer = b->types_.setSize(id, size) ? 1 : 0;
            if (answer && scripted) answer = *scripted;
        }
    }
    traceEntry(
        "ssSetDataTypeSize(id=" + std::to_string(id) + ", size=" + std::to_string(size) + ")",
        answer);
    return answer;
}

// Answers 0 for a SimStruct without a block, a type without a size, or a size too large for int.
// Unlike the other entries it writes no trace line.
int Block::entryGetDataTypeSize(SimStruct *S, int id) {
    Block *b = of(S);
    const size_t size = b ? b->types_.sizeOf(id) : 0;
    return size <= static_cast<size_t>(INT_MAX) ? static_cast<int>(size) : 0;
}

// Replaces all four arrays at once, so earlier values are lost and old pointers into them become
// invalid. A count below 1 still gives one slot. numSampleTimes is left to the caller.
void Block::allocateSampleTimes(int count) {
    const size_t n = static_cast<size_t>(count < 1 ? 1 : count);
    sampleTimes_.assign(n, SS_INHERITED_SAMPLE_TIME);
    offsetTimes_.assign(n, 0.0);
    taskIds_.assign(n, 0);
    hits_ = std::make_unique<bool[]>(n);
    s_.sampleTimes = sampleTimes_.data();
    s_.offsetTimes = offsetTimes_.data();
    s_.sampleTimeTaskIds = taskIds_.data();
    s_.sampleHits = hits_.get();
}

std::optional<std::string> Block::allocateRunTimeStorage() {
    // Frees the buffers of an earlier run, so data and signal pointers taken from it must no
    // longer be used.
    buffers_.clear();
    auto zeroed = [this](size_t bytes) {
        // Rounds up to whole doubles: 12 bytes become (12 + 7) / 8 = 2 words. Growth of buffers_
        // moves only the owning pointers, so addresses already handed out stay valid.
        size_t words = (bytes + 7) / 8;
        buffers_.push_back(std::make_unique<double[]>(words ? words : 1));  // value-initialised
        return static_cast<void *>(buffers_.back().get());
    };
    pwork_.assign(static_cast<size_t>(s_.numPWork > 0 ? s_.numPWork : 0), nullptr);
    s_.pwork = pwork_.empty() ? nullptr : pwork_.data();
    for (int i = 0; i < s_.numDWork; ++i) {
        // The count comes from s_ but the element from dwork_, so the two must agree, as
        // entrySetNumDWork leaves them.
        SsDWork &d = dwork_[static_cast<size_t>(i)];
        size_t size = types_.sizeOf(d.dataTypeId);
        if (size == 0) {
            return "DWork " + std::to_string(i) + " has data type id " +
                   std::to_string(d.dataTypeId) + ", whose size was never set";
        }
        if (d.width < 1) {
            return "DWork " + std::to_string(i) + " has width " + std::to_string(d.width);
        }
        d.data = zeroed(size * static_cast<size_t>(d.width));
    }
    auto ports = [&](SsPortInfo *p, int count, const char *kind) -> std::optional<std::string> {
        for (int i = 0; i < count; ++i) {
            size_t size = types_.sizeOf(p[i].dataTypeId);
            if (size == 0 || p[i].width < 1) {
                return std::string(kind) + " port " + std::to_string(i) + " has data type " +
                       DataTypes::name(p[i].dataTypeId) + " and width " +
                       std::to_string(p[i].width) + ": no buffer can be allocated";
            }
            // A nonzero complexSignal doubles the buffer: a complex double port of width 3 gets 8
            // * 3 * 2 = 48 bytes.
            p[i].signal =
                zeroed(size * static_cast<size_t>(p[i].width) * (p[i].complexSignal ? 2u : 1u));
        }
        return std::nullopt;
    };
    // The first failure ends the work, and items after it get no new buffer, so the block must not
    // be run after an error text.
    if (auto e = ports(s_.inputs, s_.numInputPorts, "input")) return e;
    if (auto e = ports(s_.outputs, s_.numOutputPorts, "output")) return e;
    return std::nullopt;
}

}  // namespace qsim
