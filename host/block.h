/* One S-function block as the host holds it: the loaded plug-in, the SimStruct the host builds
 * for it (with its root SimStruct and model information), the host entries, the generic host
 * function, the setter recordings, and the calls into the plug-in.
 *
 * Every call into the plug-in is one MEX call (mx_memory.h): traced, trapped for mexErrMsgTxt,
 * and checked afterwards for an error status and an error raised into the simulator. */
#ifndef QUILLET_HOST_BLOCK_H
#define QUILLET_HOST_BLOCK_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/api.h"
#include "host/data_types.h"
#include "host/expected.h"
#include "host/generic_host_fcn.h"
#include "host/mx_memory.h"
#include "host/plugin_loader.h"
#include "host/slmr_recorder.h"
#include "simstruct.h"

namespace qsim {

struct BlockConfig {
    std::string pluginPath;     // the plug-in file
    std::string sfcnName;       // S-function name the block names (the glue checks it)
    std::string blockPath;      // full block path, e.g. "Quillet/Block Builder"
    std::string rootModel;      // the root model's name: the root SimStruct's path
    int mode = SS_MODE_NORMAL;  // SimStruct mode (1 = sizes only)
    int subMode = 0;
    double fixedStepSize = 0.001;  // the model's step: what inherited sample times become
    bool genericFcn = true;        // false: SsHostEntries.genericFcn is null
    bool dworkEntry = true;        // false: SsHostEntries.setNumDWork is null
    bool extension = true;         // false: SsModelInfo.extension is null
};

// Scripted answers of the host entries (tests); nullopt = default behaviour. An answer of 0
// refuses without any effect; any other answer performs the entry and answers that value.
struct EntryScript {
    std::optional<int> setNumInputPorts;
    std::optional<int> setNumOutputPorts;
    std::optional<int> setInputPortDimensionInfo;
    std::optional<int> setOutputPortDimensionInfo;
    std::optional<int> setNumDWork;
    std::optional<int> setDataTypeSize;
};

// Why a call into the plug-in failed; calls answer std::optional<SimFailure> (nullopt = ok).
struct QSIM_API SimFailure {
    std::string method;  // e.g. "mdlOutputs", or "host" for the host's own checks
    std::string message;
    std::string id;     // message id of an error raised into the simulator; else empty
    double time = 0.0;  // simulation time of the failure
    // "<message> [<id>]", or the message alone without an id.
    std::string text() const;
};

class QSIM_API Block {
public:
    // Loads the plug-in file and builds the block; or why the plug-in cannot be loaded.
    static Expected<std::unique_ptr<Block>, std::string> load(BlockConfig config);
    Block(std::shared_ptr<Plugin> plugin, BlockConfig config);
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    SimStruct *S() { return &s_; }
    SimStruct *root() { return &root_; }
    SsModelInfo &modelInfo() { return info_; }
    GenericHost &generic() { return generic_; }
    SetterRecorder &setters() { return setters_; }
    DataTypes &dataTypes() { return types_; }
    EntryScript &entryScript() { return script_; }
    const BlockConfig &config() const { return config_; }
    Plugin &plugin() { return *plugin_; }

    // A dialog parameter the host holds for the block; give them before registerBlock.
    void addDialogParameter(ArrayPtr parameter);

    // Registration: mexFunction(1, plhs, 4, prhs) with flag 0; keeps the sizes vector.
    std::optional<SimFailure> registerBlock();
    const std::vector<double> &sizes() const { return sizes_; }

    // A call through mexFunction with a method flag and numeric method arguments (prhs[4]...),
    // or a state array as prhs[4] (flag SS_CALL_SET_SIM_STATE). plhs[0], if wanted, becomes
    // host-owned in *output.
    std::optional<SimFailure> callFlag(int flag, const std::vector<double> &args = {},
                                       ArrayPtr *output = nullptr,
                                       const mxArray *stateInput = nullptr);

    // Calls into the plug-in as one MEX call. method names it ("mdlOutputs"), traceText is
    // the trace line's left side ("mdlOutputs(tid=0)"). *adopt, if given, is an array the call
    // hands back; it becomes host-owned. Both texts are views: a call that succeeds with the
    // trace off copies neither (the engine makes one for each step).
    std::optional<SimFailure> invoke(std::string_view method, std::string_view traceText,
                                     void (*fn)(void *), void *ctx, mxArray **adopt = nullptr);
    template <class F>
    std::optional<SimFailure> call(std::string_view method, std::string_view traceText, F &f,
                                   mxArray **adopt = nullptr) {
        return invoke(
            method, traceText, [](void *p) { (*static_cast<F *>(p))(); }, &f, adopt);
    }

    // ---- Storage the engine sets up once sizes, rates and work widths are known. ----
    void allocateSampleTimes(int count);
    // pwork slots, DWorks at their types' sizes, port buffers at their types' sizes;
    // an error text when a size is unknown.
    std::optional<std::string> allocateRunTimeStorage();

private:
    static int entrySetNumInputPorts(SimStruct *S, int n);
    static int entrySetNumOutputPorts(SimStruct *S, int n);
    static int entrySetInputDims(SimStruct *S, int port, const SsDimsInfo *d);
    static int entrySetOutputDims(SimStruct *S, int port, const SsDimsInfo *d);
    static int entrySetNumDWork(SimStruct *S, int n);
    static int entrySetDataTypeSize(SimStruct *S, int id, int size);
    static int entryGetDataTypeSize(SimStruct *S, int id);
    static Block *of(SimStruct *S);

    int setPorts(std::vector<SsPortInfo> &ports, SsPortInfo *&field, int &count, int n, bool input);

    std::shared_ptr<Plugin> plugin_;
    BlockConfig config_;
    DataTypes types_;
    GenericHost generic_;
    SetterRecorder setters_;
    EntryScript script_;
    struct Extension {
        int reserved = 0;
    } extension_;
    struct HostRecordHolder;
    std::unique_ptr<HostRecordHolder> record_;

    SsModelInfo info_{};
    SimStruct root_{};
    SimStruct s_{};
    std::vector<ArrayPtr> dialogParameters_;
    std::vector<const mxArray *> dialogParameterPointers_;
    std::vector<SsPortInfo> inputs_, outputs_;
    std::vector<SsDWork> dwork_;
    std::vector<void *> pwork_;
    std::vector<std::unique_ptr<double[]>> buffers_;  // port and DWork storage, 8-byte aligned
    std::vector<double> sampleTimes_, offsetTimes_;
    std::vector<int> taskIds_;
    std::unique_ptr<bool[]> hits_;
    std::vector<double> sizes_;
};

}  // namespace qsim

#endif
