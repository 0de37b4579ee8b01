/* Side-by-side runs in child qsim processes. */
#include "side_by_side_runs.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/interrupt.h"
#include "host/xil/xil_config.h"
#include "locations.h"
#include "log.h"
#include "piped_program.h"
#include "signal_files.h"

namespace qsim::tool {
namespace fs = std::filesystem;
namespace {

// The files of one child in its private folder.
constexpr const char *kInput = "input.mat";
constexpr const char *kOutput = "output.mat";
constexpr const char *kSummary = "summary.json";

// How often a waiting qsim looks at its children and at stop requests.
constexpr std::chrono::milliseconds kPoll{50};

std::string exact(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// A folder only this user can enter, removed with everything in it when dropped.
class PrivateFolder {
public:
    static Expected<std::unique_ptr<PrivateFolder>, std::string> make() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qsim-run-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return "cannot make a private folder in " + fs::path(pattern).parent_path().string() +
                   ": " + std::strerror(errno);
        return std::unique_ptr<PrivateFolder>(new PrivateFolder(pattern));
    }
    ~PrivateFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string file(const char *name) const { return (path_ / name).string(); }
    const fs::path &path() const { return path_; }

private:
    explicit PrivateFolder(fs::path path) : path_(std::move(path)) {}
    fs::path path_;
};

// qsim run's command line for one run: the same span, step and XIL settings, the per-step
// input from the private folder, the output and summary into it.
std::vector<std::string> childCommand(const RunOptions &o, const PrivateFolder &folder) {
    std::vector<std::string> argv = {executablePath(), "-q", "run", "--mode", o.mode};
    if (!o.target.empty()) argv.insert(argv.end(), {"--target", o.target});
    argv.insert(argv.end(),
                {"--input", folder.file(kInput), "--start-time", exact(o.startTime), "--stop-time",
                 exact(o.stopTime), "--step", exact(o.stepSize), "--output", folder.file(kOutput),
                 "--json", folder.file(kSummary), "--protocol", xil::protocolName(o.xil.protocol),
                 "--xil-timeout", exact(o.xil.timeoutSeconds), "--pil-version", o.xil.pilVersion});
    if (!o.pluginDir.empty()) argv.insert(argv.end(), {"--plugin-dir", o.pluginDir});
    if (!o.xil.targetFilesDir.empty())
        argv.insert(argv.end(), {"--target-files-dir", o.xil.targetFilesDir});
    if (o.xil.verbose) argv.push_back("--xil-verbose");
    return argv;
}

// What qsim run said was wrong: its error lines without their prefix (a usage error without the
// hint that follows it), else how it ended.
std::string childError(const std::string &errors, const std::string &ended) {
    const std::string prefix = "qsim: error: ";
    std::string text;
    size_t at = 0;
    while ((at = errors.find(prefix, at)) != std::string::npos) {
        at += prefix.size();
        size_t end = errors.find('\n', at);
        if (end == std::string::npos) end = errors.size();
        text += (text.empty() ? "" : "; ") + errors.substr(at, end - at);
        at = end;
    }
    if (!text.empty()) return text;
    return "qsim run " + (ended.empty() ? std::string("ended without a result") : ended);
}

// Moves what the application wrote on the host (its target-files-* folder) out of the private
// folder to where a run in this qsim would have put it (copied and removed where a rename
// cannot cross file systems), and names each file as such a run does.
void keepTargetFiles(const PrivateFolder &folder, const RunOptions &o, const std::string &label) {
    const fs::path parent = o.xil.targetFilesParent.empty() ? "." : o.xil.targetFilesParent;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder.path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name == kInput || name == kOutput || name == kSummary) continue;
        const fs::path kept = parent / name;
        std::error_code moved;
        fs::rename(entry.path(), kept, moved);
        if (moved == std::errc::cross_device_link) {
            moved.clear();
            fs::copy(entry.path(), kept, fs::copy_options::recursive, moved);
        }
        if (moved) {
            log::warning(label + ": cannot keep the application's files " + name + " in " +
                         parent.string() + ": " + moved.message());
            continue;
        }
        for (const auto &file : fs::recursive_directory_iterator(kept, ec))
            if (file.is_regular_file(ec))
                log::info("the XIL application wrote " + fs::absolute(file.path(), ec).string());
    }
}

// One run in flight.
struct Child {
    size_t index;
    std::unique_ptr<PrivateFolder> folder;
    std::unique_ptr<PipedProgram> program;
};

// The result of a child that has ended.
SideBySideResult collect(Child &child, const SideBySideRun &run) {
    SideBySideResult result;
    const std::string ended = child.program->wait();
    keepTargetFiles(*child.folder, run.options, run.label);
    std::ifstream in(child.folder->file(kSummary));
    nlohmann::json summary = nlohmann::json::parse(in, nullptr, false);
    if (summary.is_discarded() || !summary.is_object()) {
        result.error = childError(child.program->errorOutput(), ended);
        return result;
    }
    // A run that failed says how far it got: "failed after N steps", or not run at all.
    result.run.steps = summary.value("steps", int64_t{0});
    result.run.wallSeconds = summary.value("wall_seconds", 0.0);
    result.run.started = summary.value("started", false);
    if (summary.value("status", "") != "ok") {
        const auto &error = summary["error"];
        result.error = error.is_string() ? error.get<std::string>()
                                         : childError(child.program->errorOutput(), ended);
        return result;
    }
    if (auto e = readOutputMat(child.folder->file(kOutput), result.run.log))
        result.error = *e;
    else if (!ended.empty())
        result.error = childError(child.program->errorOutput(), ended);
    return result;
}

}  // namespace

std::vector<SideBySideResult> runSideBySide(const std::vector<SideBySideRun> &runs,
                                            const InputSignal &perStep, unsigned limit,
                                            const std::function<void(size_t)> &started,
                                            const std::function<void(size_t)> &ended) {
    if (limit == 0) limit = std::max(1u, std::thread::hardware_concurrency());
    std::vector<SideBySideResult> results(runs.size());
    std::vector<Child> running;
    size_t next = 0;
    bool stopping = false;
    auto start = [&](size_t i) {
        started(i);
        auto folder = PrivateFolder::make();
        if (!folder.ok()) {
            results[i].error = folder.error();
            ended(i);
            return;
        }
        Child child{i, std::move(folder).value(), nullptr};
        if (auto e = writeStepInputMat(child.folder->file(kInput), perStep)) {
            results[i].error = *e;
            ended(i);
            return;
        }
        auto program = PipedProgram::start(childCommand(runs[i].options, *child.folder));
        if (!program.ok()) {
            results[i].error = program.error();
            ended(i);
            return;
        }
        child.program = std::move(program).value();
        running.push_back(std::move(child));
    };
    while (next < runs.size() || !running.empty()) {
        if (!stopping && interruptRequested()) {
            stopping = true;
            for (Child &child : running) child.program->requestStop();
        }
        while (!stopping && next < runs.size() && running.size() < limit) start(next++);
        if (stopping) next = runs.size();
        // Standard output carries nothing but the summary line: wait for its end.
        const auto slice = running.empty() ? kPoll : kPoll / static_cast<int>(running.size());
        for (size_t k = 0; k < running.size();) {
            std::string line;
            PipedProgram::Read read = PipedProgram::Read::Line;
            while (read == PipedProgram::Read::Line)
                read = running[k].program->readLine(line,
                                                    std::max(slice, std::chrono::milliseconds{1}));
            if (read != PipedProgram::Read::End) {
                ++k;
                continue;
            }
            results[running[k].index] = collect(running[k], runs[running[k].index]);
            ended(running[k].index);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    return results;
}

}  // namespace qsim::tool
