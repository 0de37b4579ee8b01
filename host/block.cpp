/* Building a block's SimStruct and calling into the plug-in. */
#include "host/block.h"

#include <cmath>
#include <cstring>

#include "host/host_record.h"
#include "host/mex_call.h"
#include "host/sim_errors.h"
#include "host/trace.h"

namespace qsim {

// Wires a SimStruct to the host and funnels calls into the plug-in through one path. The
// constructor points s_ and root_ at strings, model information and entry functions that live
// inside the Block itself, so they stay valid as long as the Block does. registerBlock uses
// callFlag, which packs its arguments into arrays and hands a small trampoline to invoke. invoke
// reduces a trapped message, a raised simulator error or an error status to one SimFailure.
struct Block::HostRecordHolder {
    HostRecord record;
};

std::string SimFailure::text() const { return id.empty() ? message : message + " [" + id + "]"; }

Expected<std::unique_ptr<Block>, std::string> Block::load(BlockConfig config) {
    auto plugin = Plugin::load(config.pluginPath);
    if (!plugin.ok()) return plugin.error();
    return std::make_unique<Block>(std::move(plugin).value(), std::move(config));
}

Block::Block(std::shared_ptr<Plugin> plugin, BlockConfig config)
    : plugin_(std::move(plugin)), config_(std::move(config)), generic_(types_) {
    // From here on config_ must be read, since the parameter config has been moved from. The
    // c_str() pointers taken below also rely on the strings in config_ staying unchanged.
    record_ = std::make_unique<HostRecordHolder>();
    record_->record = HostRecord{this, &generic_, &setters_, &types_};

    info_.mode = config_.mode;
    info_.subMode = config_.subMode;
    info_.fixedStepSize = config_.fixedStepSize;
    info_.root = &root_;
    info_.extension = config_.extension ? &extension_ : nullptr;

    root_.sfcnName = nullptr;
    root_.path = config_.rootModel.c_str();
    root_.modelName = config_.rootModel.c_str();
    root_.mdlInfo = &info_;

    s_.sfcnName = config_.sfcnName.c_str();
    s_.path = config_.blockPath.c_str();
    s_.modelName = config_.rootModel.c_str();
    s_.parent = &root_;
    s_.mdlInfo = &info_;
    // This is the way back from a bare SimStruct to its Block: the static host entries get only S
    // and find the block through this record.
    s_.hostData = &record_->record;
    s_.entries.setNumInputPorts = entrySetNumInputPorts;
    s_.entries.setNumOutputPorts = entrySetNumOutputPorts;
    s_.entries.setInputPortDimensionInfo = entrySetInputDims;
    s_.entries.setOutputPortDimensionInfo = entrySetOutputDims;
    s_.entries.setNumDWork = config_.dworkEntry ? entrySetNumDWork : nullptr;
    s_.entries.setDataTypeSize = entrySetDataTypeSize;
    s_.entries.getDataTypeSize = entryGetDataTypeSize;
    s_.entries.genericFcn = config_.genericFcn ? GenericHost::entry : nullptr;
    s_.numSampleTimes = 0;
    s_.tNext = 0.0;
    s_.tNextTid = 0;
    // One slot is set up while numSampleTimes is still 0, so the sample time pointers already lead
    // to storage during registration.
    allocateSampleTimes(1);
}

// Defined here because unique_ptr needs the complete HostRecordHolder to delete it, and the header
// only declares that type.
Block::~Block() = default;

void Block::addDialogParameter(ArrayPtr parameter) {
    dialogParameterPointers_.push_back(parameter.get());
    dialogParameters_.push_back(std::move(parameter));
    // Both fields are set again after each addition, because push_back may move the pointer array
    // and leave the old sfcnParams dangling.
    s_.sfcnParamsCount = static_cast<int>(dialogParameterPointers_.size());
    s_.sfcnParams = dialogParameterPointers_.data();
}

std::optional<SimFailure> Block::invoke(std::string_view method, std::string_view traceText,
                                        void (*fn)(void *), void *ctx, mxArray **adopt) {
    takePendingSimulationError();  // a stale error from outside a call is not this call's
    std::optional<std::string> trapped;
    std::optional<HostError> raised;
    {
        MexCallScope scope;
        trapped = runTrapped(fn, ctx);
        if (adopt && *adopt) {
            if (trapped)
                *adopt = nullptr;  // a call that did not finish hands nothing back
            else
                scope.adopt(*adopt);
        }
        raised = takePendingSimulationError();
    }
    // The first match wins: a trapped message hides a raised error, and either hides an error
    // status. errorStatus is only read here, so while it stays set later calls report it again.
    std::optional<SimFailure> failure;
    if (trapped) {
        failure = SimFailure{std::string(method), *trapped, "", ssGetT(&s_)};
    } else if (raised) {
        failure = SimFailure{std::string(method), raised->message, raised->id, ssGetT(&s_)};
    } else if (s_.errorStatus) {
        failure = SimFailure{std::string(method), s_.errorStatus, "", ssGetT(&s_)};
    }
    if (trace::enabled()) {
        trace::line(std::string(traceText) + " -> " +
                    (failure ? "error: " + failure->text() : "ok"));
    }
    return failure;
}

namespace {

// Copies the bytes of the address itself into the double's storage. The number has no numeric
// meaning, and a conversion to double could lose address bits.
mxArray *pointerCarrier(const SimStruct *S) {
    mxArray *a = mxCreateDoubleScalar(0.0);
    std::memcpy(mxGetPr(a), &S, sizeof S);
    return a;
}

}  // namespace

// The first four inputs are fixed: pointer carrier, empty matrix, layout version, flag. One value
// in args thus gives nrhs = 5 with that value at prhs[4]. stateInput goes after args, so it lands
// at prhs[4] only when args is empty; it is not put in owned and stays the caller's.
std::optional<SimFailure> Block::callFlag(int flag, const std::vector<double> &args,
                                          ArrayPtr *output, const mxArray *stateInput) {
    std::vector<ArrayPtr> owned;
    owned.emplace_back(pointerCarrier(&s_));
    owned.emplace_back(mxCreateDoubleMatrix(0, 0));
    owned.emplace_back(mxCreateDoubleScalar(SS_LAYOUT_VERSION));
    owned.emplace_back(mxCreateDoubleScalar(flag));
    for (double a : args) owned.emplace_back(mxCreateDoubleScalar(a));
    std::vector<const mxArray *> prhs;
    for (auto &a : owned) prhs.push_back(a.get());
    if (stateInput) prhs.push_back(stateInput);
    mxArray *plhs[1] = {nullptr};
    MexFunctionEntry entry = plugin_->mexFunction();
    struct Ctx {
        MexFunctionEntry entry;
        int nlhs;
        mxArray **plhs;
        int nrhs;
        const mxArray **prhs;
    } ctx{entry, 1, plhs, static_cast<int>(prhs.size()), prhs.data()};
    auto fn = [](void *p) {
        auto *c = static_cast<Ctx *>(p);
        c->entry(c->nlhs, c->plhs, c->nrhs, c->prhs);
    };
    std::string text = "mexFunction(flag=" + std::to_string(flag);
    for (double a : args) text += ", " + std::to_string(a);
    text += ")";
    std::optional<SimFailure> r = invoke("mexFunction", text, fn, &ctx, &plhs[0]);
    if (output) {
        // After a trapped call plhs[0] is null and this empties *output. After an error status or
        // a raised error the array is still handed over, so a failure can come with an output.
        output->reset(plhs[0]);
    } else {
        mxDestroyArray(plhs[0]);
    }
    return r;
}

std::optional<SimFailure> Block::registerBlock() {
    ArrayPtr sizes;
    std::optional<SimFailure> r = callFlag(SS_CALL_INITIALIZE_SIZES, {}, &sizes);
    // The old sizes go first and the new ones are stored before r is looked at, so sizes() also
    // shows what a failed registration returned.
    sizes_.clear();
    if (sizes && mxIsDouble(sizes.get())) {
        const double *d = mxGetPr(sizes.get());
        sizes_.assign(d, d + mxGetNumberOfElements(sizes.get()));
    }
    if (r) {
        // callFlag labels its failures "mexFunction"; the flag used here stands for this method,
        // so the label is narrowed.
        r->method = "mdlInitializeSizes";
        return r;
    }
    if (sizes_.size() != SS_SIZES_VECTOR_LENGTH) {
        return SimFailure{"mdlInitializeSizes",
                          "the registration call of '" + config_.sfcnName + "' answered " +
                              std::to_string(sizes_.size()) + " sizes instead of " +
                              std::to_string(SS_SIZES_VECTOR_LENGTH),
                          "", 0.0};
    }
    return std::nullopt;
}

}  // namespace qsim
