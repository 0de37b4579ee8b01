/*
 * Gives the SIL tests their set-up and their run. An XilSetup makes its scratch directory current,
 * sets the peer's environment variables and registers the host functions; loadSilBlock then loads
 * the plug-in, and runSil takes it through registration, set-up, steps and finish. Working
 * directory, environment, host functions, trace stream and print sink belong to the whole process,
 * so guard objects change them on construction and reset them on destruction. The captures reset
 * to null, not to an earlier capture, so two of one kind must not be nested.
 */
#include "sil_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "host/mex_output.h"
#include "host/trace.h"
#include "host/xil/xil_host.h"

namespace siltest {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() : TempFolder("sil_block_test"), previous_(fs::current_path()) {
    fs::current_path(path());
}

ScratchDir::~ScratchDir() {
    // Runs before the TempFolder base is destroyed, so the process has left the folder by then.
    // The error_code overload keeps a vanished previous folder from throwing out of a destructor.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
}

std::optional<std::string> ScratchDir::read(const std::string &name) const {
    std::ifstream in(path() / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

XilSetup::XilSetup(const std::string &scenario, const std::string &protocol,
                   double timeoutSeconds) {
    peerLog = scratch.path() / "peer_commands.log";
    setenv("SIL_PEER_SCENARIO", scenario.c_str(), 1);
    setenv("SIL_PEER_LOG", peerLog.c_str(), 1);
    // The scripted peer stands in the application's place: its own settings must reach it.
    setenv("QSIM_XIL_PASS_ENV", "SIL_PEER_SCENARIO:SIL_PEER_LOG:SIL_PEER_FILE", 1);
    config.protocol = qsim::xil::protocolFromName(protocol).value();
    config.timeoutSeconds = timeoutSeconds;
    config.executable = SIL_TEST_PEER;
    config.transportLibrary = SIL_TEST_TRANSPORT;
    config.targetFilesDir = scratch.path().string();  // the application's files land here
    apply();
}

XilSetup::~XilSetup() {
    // The scratch member is destroyed only after this body, so its folder still exists while the
    // defaults are put back.
    qsim::registerXilHostFunctions();  // back to the defaults: no program, no transport
    unsetenv("SIL_PEER_SCENARIO");
    unsetenv("SIL_PEER_LOG");
    unsetenv("QSIM_XIL_PASS_ENV");
}

void XilSetup::apply() {
    // Registering also undoes a test's replacement of one of the functions.
    if (auto problem = qsim::registerXilHostFunctions(config))
        throw std::runtime_error("XIL configuration refused: " + *problem);
}

void XilSetup::useExecutable(const std::string &path) {
    config.executable = path;
    apply();
}

std::vector<int> XilSetup::commands() const {
    std::vector<int> codes;
    std::ifstream in(peerLog);
    // Stops at the end or at the first text that is no integer; a log that was never created gives
    // an empty list.
    for (int code; in >> code;) codes.push_back(code);
    return codes;
}

TraceCapture::TraceCapture() { qsim::trace::setStream(&out_); }
TraceCapture::~TraceCapture() { qsim::trace::setStream(nullptr); }

size_t TraceCapture::hostCallsWithPrefix(const std::string &prefix) const {
    // The closing quote is left out so that longer names match too; hostCalls adds it to the
    // prefix and thereby counts the exact name only.
    const std::string marker = "host function \"" + prefix;
    const std::string all = out_.str();
    size_t count = 0;
    for (size_t at = all.find(marker); at != std::string::npos; at = all.find(marker, at + 1)) {
        ++count;
    }
    return count;
}

size_t TraceCapture::hostCalls(const std::string &name) const {
    return hostCallsWithPrefix(name + "\"");
}

PrintCapture::PrintCapture() : text_(std::make_shared<std::string>()) {
    // The sink shares ownership of the text, so it never refers to a destroyed string.
    auto text = text_;
    qsim::setPrintSink([text](std::string_view s) { text->append(s); });
}
PrintCapture::~PrintCapture() { qsim::setPrintSink(nullptr); }

std::unique_ptr<qsim::Block> loadSilBlock(const std::string &blockPath) {
    qsim::BlockConfig config;
    config.pluginPath = SIL_TEST_PLUGIN;
    config.sfcnName = "Quillet_ssf";
    config.blockPath = blockPath;
    config.rootModel = "qsim_root";
    auto loaded = qsim::Block::load(config);
    // ADD_FAILURE records the failure without leaving the function, which then returns null.
    if (!loaded.ok()) ADD_FAILURE() << loaded.error();
    return loaded.ok() ? std::move(loaded).value() : nullptr;
}

qsim::InputSignal rampInput(int steps) {
    qsim::InputSignal input;
    for (int i = 0; i < steps; ++i) {
        // Steps 0, 1 and 6 give -1.5, -1.25 and 0; quarters are exact in float, so both vectors
        // hold the same number.
        float u = 0.25f * float(i) - 1.5f;
        input.value.push_back(u);
        input.single.push_back(u);
    }
    return input;
}

RunResult runSil(qsim::Block &block, int steps) {
    RunResult r;
    if ((r.failure = block.registerBlock())) {
        r.phase = "register";
        return r;
    }
    qsim::SimulationOptions options;
    // The step at time 0 counts, so 1000 steps end at 0.999.
    options.stopTime = 0.001 * (steps - 1);
    qsim::Simulation sim(block, options);
    if ((r.failure = sim.setUp())) {
        r.phase = "setUp";
    } else if ((r.failure = sim.run(rampInput(steps), r.log))) {
        r.phase = "run";
    }
    // Finish also runs after a failed set-up or run, but its own failure is reported only when
    // nothing failed before.
    std::optional<qsim::SimFailure> finished = sim.finish();
    if (!r.failure && finished) {
        r.failure = finished;
        r.phase = "finish";
    }
    r.stepsRun = sim.stepsRun();
    return r;
}

}  // namespace siltest
