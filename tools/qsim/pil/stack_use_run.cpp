/*
 * Measures how deep the stack goes on each target by running qsim itself as a child process, one
 * PIL run per target, and reading the figures from the child's error output. measureStackUse makes
 * a scratch folder, sets the environment variable that asks for the report, starts the runs
 * together and then collects them one by one. figuresOf waits for a run to end and hands its error
 * output to parseStackUseReport. A failure becomes the entry of the target concerned, so the
 * results match the targets in number and order.
 */
#include "stack_use_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "piped_program.h"
#include "stack_use_report.h"

namespace qsim::tool {
namespace {

std::string qsimItself() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // The length comes from readlink's count, so no terminator is needed. Without the link, the
    // bare name is used.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("qsim");
}

// A private folder for the runs' outputs, removed with it.
class ScratchFolder {
public:
    ScratchFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qsim-targets-XXXXXX";
        // mkdtemp replaces the X's in the string itself. path_ is set on success alone, so an
        // empty path() tells the caller that there is no folder.
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchFolder() {
        // The error code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Reads digits from position at and leaves it behind the last one taken. Ten digits are the limit:
// 9999999999 still fits in 64 bits, so the sum cannot wrap before it is compared with UINT32_MAX
// (4294967295). No digits at all gives nullopt.
std::optional<std::uint32_t> number(const std::string &text, std::size_t &at) {
    const std::size_t start = at;
    std::uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 10)
        value = value * 10 + static_cast<std::uint64_t>(text[at++] - '0');
    if (at == start || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<StackUse> parseStackUseReport(const std::string &errorOutput) {
    const std::string prefix = STACK_USE_REPORT_PREFIX;
    // The report starts a line; the last one counts.
    std::size_t at = errorOutput.rfind("\n" + prefix);
    if (at != std::string::npos)
        at += 1 + prefix.size();
    else if (errorOutput.compare(0, prefix.size(), prefix) == 0)
        at = prefix.size();
    else
        return std::nullopt;
    StackUse use;
    const auto deepest = number(errorOutput, at);
    if (!deepest || errorOutput.compare(at, 4, " of ") != 0) return std::nullopt;
    at += 4;
    const auto size = number(errorOutput, at);
    // After the prefix, "1200 of 8192 bytes" and a line break give deepest 1200 and size 8192. The
    // break is required, so a line cut short is refused, as is a depth beyond the size.
    if (!size || errorOutput.compare(at, 7, " bytes\n") != 0 || *deepest > *size)
        return std::nullopt;
    use.deepest = *deepest;
    use.size = *size;
    return use;
}

namespace {

// The figures of a started run once it has ended.
Expected<StackUse, std::string> figuresOf(
    Expected<std::unique_ptr<PipedProgram>, std::string> &run) {
    if (!run.ok()) return "its run could not start: " + run.error();
    PipedProgram &program = *run.value();
    // The run's own limit (--xil-timeout) ends it; this bounds a run that does not end.
    std::string line;
    PipedProgram::Read read = PipedProgram::Read::Line;
    // The lines are dropped; reading on is how the end of the run is noticed. The 60 s are given
    // anew to each readLine call.
    while (read == PipedProgram::Read::Line)
        read = program.readLine(line, std::chrono::seconds(60));
    const std::string ended =
        read == PipedProgram::Read::End ? program.wait() : "did not end within 60 s";
    // An empty text from wait() stands for a good end. Otherwise the error output goes into the
    // message, as it may hold the reason.
    if (!ended.empty()) return "its run " + ended + ": " + program.errorOutput();
    const auto use = parseStackUseReport(program.errorOutput());
    if (!use) return std::string("its firmware reported no high-water mark");
    return *use;
}

}  // namespace

std::vector<Expected<StackUse, std::string>> measureStackUse(
    const std::vector<std::string> &targets, const std::string &pluginDir) {
    std::vector<Expected<StackUse, std::string>> results;
    // Declared before runs, so it is destroyed after them: the folder outlasts the program objects
    // whose children write into it.
    ScratchFolder scratch;
    if (scratch.path().empty()) {
        results.assign(targets.size(), std::string("cannot make a temporary folder for its run"));
        return results;
    }
    // Read by the qsim run children when they resolve the target; this command starts no
    // thread of its own before it.
    setenv("QSIM_PIL_STACK_REPORT", "1", 1);
    std::vector<Expected<std::unique_ptr<PipedProgram>, std::string>> runs;
    for (const std::string &t : targets) {
        // Each run writes to a file named after its target, so runs side by side do not collide.
        // Their own limit of 30 s is below the 60 s of figuresOf, so a stuck run normally ends
        // itself first and can say why.
        std::vector<std::string> argv = {qsimItself(),  "run",
                                         "--mode",      "pil",
                                         "--target",    t,
                                         "--stop-time", kStackRunStopTime,
                                         "--output",    scratch.path() + "/" + t + ".csv",
                                         "--quiet",     "--xil-timeout",
                                         "30"};
        if (!pluginDir.empty()) argv.insert(argv.end(), {"--plugin-dir", pluginDir});
        runs.push_back(PipedProgram::start(argv));
    }
    unsetenv("QSIM_PIL_STACK_REPORT");
    // Waiting begins after all the runs have been started, so they overlap instead of adding up.
    // Collecting in start order keeps each result at its target's index.
    for (auto &run : runs) results.push_back(figuresOf(run));
    return results;
}

}  // namespace qsim::tool
