/* The sim-state restore of Quillet_msf fed arbitrary structures.
 *
 * The real plug-in is loaded and set up by the host as qsim's modelref mode does. Each input is
 * read as a small grammar of arrays (empty, double scalars and matrices, texts, struct arrays
 * with chosen field names, cells, nested) built with the host's mx API, and handed to the
 * plug-in's mdlSetSimState, either directly as one MEX call or through mexFunction with the
 * set-sim-state flag. What must hold: the call ends (no crash, no overrun); a state the block
 * refuses leaves its timing as it was and says why; a state it takes holds a double scalar
 * "tNext" and an in-range "tNextTid" in fields 3 and 4, and the timing is exactly theirs; and
 * the call leaves no array or mx memory behind. */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/block.h"
#include "host/engine.h"
#include "host/mx_memory.h"

namespace {

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    double number() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= uint64_t(byte()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    bool done() const { return pos_ >= size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

constexpr const char *kKnownNames[] = {"localX", "mdlrefDW", "disallowedStateData", "tNext",
                                       "tNextTid"};
constexpr int kMaxDepth = 3;
constexpr size_t kMaxSide = 3;

std::string fieldName(Reader &in) {
    const uint8_t pick = in.byte();
    if (pick < 200) return kKnownNames[pick % 5];
    std::string name;
    for (uint8_t n = in.byte() % 8; n > 0; --n) name.push_back(static_cast<char>(in.byte() | 1));
    return name;  // may be empty or repeat another name
}

mxArray *buildArray(Reader &in, int depth);

mxArray *buildStruct(Reader &in, int depth, size_t m, size_t n, std::vector<std::string> names) {
    std::vector<const char *> pointers;
    for (const std::string &s : names) pointers.push_back(s.c_str());
    mxArray *s = mxCreateStructMatrix_700(m, n, static_cast<int>(pointers.size()), pointers.data());
    if (!s) return nullptr;
    for (size_t e = 0; e < m * n; ++e)
        for (int f = 0; f < static_cast<int>(names.size()); ++f)
            mxSetFieldByNumber_700(s, e, f, buildArray(in, depth + 1));
    return s;
}

mxArray *buildArray(Reader &in, int depth) {
    if (in.done() || depth > kMaxDepth) return nullptr;
    switch (in.byte() % 7) {
        case 0:
            return nullptr;  // the empty matrix
        case 1:
            return mxCreateDoubleScalar(in.number());
        case 2: {
            const size_t m = in.byte() % (kMaxSide + 1), n = in.byte() % (kMaxSide + 1);
            mxArray *a = mxCreateDoubleMatrix(m, n);
            if (double *pr = mxGetPr(a))
                for (size_t i = 0; i < m * n; ++i) pr[i] = in.number();
            return a;
        }
        case 3: {
            std::string text;
            for (uint8_t n = in.byte() % 16; n > 0; --n)
                text.push_back(static_cast<char>(in.byte() | 1));
            return mxCreateString(text.c_str());
        }
        case 4: {
            const size_t m = in.byte() % (kMaxSide + 1), n = in.byte() % (kMaxSide + 1);
            std::vector<std::string> names;
            for (uint8_t k = in.byte() % 8; k > 0; --k) names.push_back(fieldName(in));
            return buildStruct(in, depth, m, n, names);
        }
        case 5: {
            const size_t m = in.byte() % (kMaxSide + 1), n = in.byte() % (kMaxSide + 1);
            mxArray *c = mxCreateCellMatrix(m, n);
            for (size_t i = 0; i < m * n; ++i) mxSetCell(c, i, buildArray(in, depth + 1));
            return c;
        }
        default: {
            // The saved form, with fuzzed contents: the structure the block is most likely given.
            std::vector<std::string> names(std::begin(kKnownNames), std::end(kKnownNames));
            return buildStruct(in, depth, 1, 1, names);
        }
    }
}

struct Target {
    std::unique_ptr<qsim::Block> block;
    std::unique_ptr<qsim::Simulation> sim;
};

// Made once and kept to the end of the process: the host's own registries go away at exit, so
// the block is never torn down from a static destructor.
Target &target() {
    static Target *t = [] {
        Target *made = new Target;
        qsim::BlockConfig config;
        config.pluginPath = QUILLET_MSF_PLUGIN;
        config.sfcnName = "Quillet_msf";
        config.blockPath = "qsim_root/Model";
        config.rootModel = "qsim_root";
        auto loaded = qsim::Block::load(config);
        FUZZ_CHECK(loaded.ok(), "cannot load %s: %s", QUILLET_MSF_PLUGIN,
                   loaded.ok() ? "" : loaded.error().c_str());
        made->block = std::move(loaded).value();
        FUZZ_CHECK(!made->block->registerBlock(), "registration of Quillet_msf failed");
        made->sim = std::make_unique<qsim::Simulation>(*made->block, qsim::SimulationOptions{});
        FUZZ_CHECK(!made->sim->setUp(), "set-up of Quillet_msf failed");
        return made;
    }();
    return *t;
}

// What the block may take: the test the plug-in documents for its own restore.
bool restorable(const mxArray *state, double &tNext, int &tid) {
    if (!state || !mxIsStruct(state) || mxGetM(state) != 1 || mxGetN(state) != 1) return false;
    if (mxGetNumberOfFields(state) < 5) return false;
    const char *f3 = mxGetFieldNameByNumber(state, 3), *f4 = mxGetFieldNameByNumber(state, 4);
    if (!f3 || !f4 || std::strcmp(f3, "tNext") != 0 || std::strcmp(f4, "tNextTid") != 0)
        return false;
    const mxArray *t = mxGetFieldByNumber_700(state, 0, 3),
                  *k = mxGetFieldByNumber_700(state, 0, 4);
    if (!mxIsDouble(t) || mxGetNumberOfElements(t) != 1) return false;
    if (!mxIsDouble(k) || mxGetNumberOfElements(k) != 1) return false;
    const double v = mxGetScalar(k);
    if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
    tNext = mxGetScalar(t);
    tid = static_cast<int>(v);
    return true;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Target &t = target();
    SimStruct *S = t.block->S();
    const qsim::MxMemoryStats before = qsim::mxMemoryStats();

    Reader in(data, size);
    const bool throughGlue = in.byte() & 1;
    qsim::ArrayPtr state(buildArray(in, 0));

    const double oldTNext = ssGetTNext(S);
    const int oldTid = ssGetTNextTid(S);
    std::optional<qsim::SimFailure> failure;
    if (throughGlue) {
        failure = t.block->callFlag(SS_CALL_SET_SIM_STATE, {}, nullptr, state.get());
    } else {
        auto restore = [S, &state] { S->methods.setSimState(S, state.get()); };
        failure = t.block->call("mdlSetSimState", "mdlSetSimState(state)", restore);
    }

    double tNext = 0.0;
    int tid = 0;
    if (restorable(state.get(), tNext, tid)) {
        FUZZ_CHECK(!failure, "a restorable state was refused: %s", failure->text().c_str());
        FUZZ_CHECK(sameBits(ssGetTNext(S), tNext), "tNext %.17g restored as %.17g", tNext,
                   ssGetTNext(S));
        FUZZ_CHECK(ssGetTNextTid(S) == tid, "tNextTid %d restored as %d", tid, ssGetTNextTid(S));
    } else {
        FUZZ_CHECK(failure.has_value(), "a state the block cannot take was accepted");
        FUZZ_CHECK(!failure->message.empty(), "refused without a message");
        FUZZ_CHECK(sameBits(ssGetTNext(S), oldTNext) && ssGetTNextTid(S) == oldTid,
                   "a refused state changed the timing");
    }
    ssSetTNext(S, oldTNext);
    ssSetTNextTid(S, oldTid);
    ssSetErrorStatus(S, nullptr);

    state.reset();
    const qsim::MxMemoryStats after = qsim::mxMemoryStats();
    FUZZ_CHECK(after.liveArrays == before.liveArrays, "%zu arrays left behind",
               after.liveArrays - before.liveArrays);
    FUZZ_CHECK(after.liveBlocks == before.liveBlocks, "%zu mx memory blocks left behind",
               after.liveBlocks - before.liveBlocks);
    return 0;
}
