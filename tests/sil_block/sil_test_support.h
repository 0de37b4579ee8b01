// Shared pieces of the SIL block tests: the block loaded into the host stand-in, the XIL
// settings pointing at the scripted peer (or the real Quillet), a scratch working directory,
// and captures of the call trace and the command-window text.
#ifndef QUILLET_TESTS_SIL_BLOCK_SIL_TEST_SUPPORT_H
#define QUILLET_TESTS_SIL_BLOCK_SIL_TEST_SUPPORT_H

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/block.h"
#include "host/engine.h"
#include "host/signals.h"
#include "host/xil/xil_config.h"
#include "temp_folder.h"

namespace siltest {

inline constexpr const char *kSilBlockPath = "qsim_root/TmpSFcnForModelReference_Quillet";
inline constexpr const char *kStopHook = "xil.pil.SILPILInterface.sfunctionPILStopHook";
inline constexpr const char *kStartHook = "xil.pil.SILPILInterface.sfunctionPILStartHook";
inline constexpr const char *kHookPrefix = "xil.pil.SILPILInterface.";

// A fresh directory that is the working directory while the object lives (file items of the
// application land here); removed afterwards.
class ScratchDir : public qsim::testing::TempFolder {
public:
    ScratchDir();
    ~ScratchDir();
    std::optional<std::string> read(const std::string &name) const;  // nullopt: no such file

private:
    std::filesystem::path previous_;
};

// The XIL configuration and environment of one SIL run. By default the start hook launches the
// scripted peer with the given scenario; it logs the command codes it receives.
struct XilSetup {
    explicit XilSetup(const std::string &scenario, const std::string &protocol = "tcp",
                      double timeoutSeconds = 5.0);
    ~XilSetup();
    XilSetup(const XilSetup &) = delete;
    XilSetup &operator=(const XilSetup &) = delete;

    // Command codes the peer received, in order.
    std::vector<int> commands() const;
    void useExecutable(const std::string &path);  // e.g. the real Quillet
    // Registers the XIL host functions with config (after a change to it).
    void apply();

    ScratchDir scratch;
    qsim::xil::XilConfig config;
    std::filesystem::path peerLog;
};

// The call trace of the host while the object lives.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    std::string text() const { return out_.str(); }
    // Host function calls of that name seen so far.
    size_t hostCalls(const std::string &name) const;
    size_t hostCallsWithPrefix(const std::string &prefix) const;

private:
    std::ostringstream out_;
};

// Text the block prints to the command window while the object lives.
class PrintCapture {
public:
    PrintCapture();
    ~PrintCapture();
    const std::string &text() const { return *text_; }

private:
    std::shared_ptr<std::string> text_;
};

// The SIL block loaded into the host, not yet registered; the test fails at once when the
// plug-in cannot be loaded.
std::unique_ptr<qsim::Block> loadSilBlock(const std::string &blockPath = kSilBlockPath);

// n steps of input: distinct values whose output the tests can recognise.
qsim::InputSignal rampInput(int steps);

// A whole run: registration, set-up, n steps, finish; the first failure stops it.
struct RunResult {
    std::optional<qsim::SimFailure> failure;  // first failure, of whichever phase
    std::string phase;  // "register", "setUp", "run", "finish" or "" when all went well
    qsim::OutputLog log;
    int64_t stepsRun = 0;
};
RunResult runSil(qsim::Block &block, int steps);

}  // namespace siltest

#endif  // QUILLET_TESTS_SIL_BLOCK_SIL_TEST_SUPPORT_H
