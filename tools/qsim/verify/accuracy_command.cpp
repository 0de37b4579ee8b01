/* qsim accuracy. */
#include "accuracy_command.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>

#include "accuracy.h"
#include "deferred_options.h"
#include "exit_status.h"
#include "file_checks.h"
#include "log.h"
#include "output_dir.h"
#include "parallel.h"
#include "result_stream.h"
#include "results_output.h"
#include "summary_json.h"
#include "thread_count.h"

namespace qsim::tool {

namespace qa = qsim::analysis;

// The options are bound to o by reference and filled in during parsing, so o must outlive the
// parse and not just this call.
CLI::App *addAccuracyCommand(CLI::App &app, AccuracyCommandOptions &o) {
    CLI::App *cmd = app.add_subcommand(
        "accuracy", "Measure the math routines and the output function against double precision");
    addWhenChosen(*cmd, [cmd, &o] {
        cmd->add_option("--threads", o.threads, "Worker threads (0 = every core)")
            ->capture_default_str();
        // The lower bound of 1 keeps out a stride of 0, which would never advance. A stride of
        // 1024 over 2^32 angles measures 2^22 of them, about 4.2 million.
        cmd->add_option("--q31-stride", o.q31Stride, "Measure every N-th Q31 angle (1 = all 2^32)")
            ->check(CLI::Range(1u, 1u << 31))
            ->capture_default_str();
        cmd->add_option("--float-stride", o.floatStride,
                        "Measure every N-th float in [-pi, pi] (1 = all, about 2.16e9)")
            ->check(CLI::Range(1u, 1u << 31))
            ->capture_default_str();
        cmd->add_option("--output-dir", o.outputDir,
                        "Folder for accuracy.csv, accuracy.mat and accuracy.png "
                        "(default: new folder qsim-accuracy-<timestamp>)");
        cmd->add_flag("--no-plot", o.noPlot, "Do not draw accuracy.png");
        cmd->add_option("--json", o.json,
                        "Also write the table as JSON to FILE (schema qsim-summary 2)");
    });
    cmd->footer("Example:\n  qsim accuracy --threads 15 --output-dir acc");
    return cmd;
}

// The options and output paths are checked before the measurement, so a mistake in them does not
// cost a full run first. Those mistakes give a usage status; failures from making the folder
// onwards give kExitFailed.
int accuracyCommand(const AccuracyCommandOptions &opts) {
    if (auto e = checkThreadCount(opts.threads)) {
        return usageError("accuracy", *e);
    }
    if (opts.json == "-") reserveStandardOutput();  // the summary alone on standard output
    if (!opts.json.empty()) {
        if (auto e = checkWritableFile("--json", opts.json)) {
            log::error(*e);
            return kExitUsage;
        }
    }
    if (auto e = checkWritableFolder("--output-dir", opts.outputDir)) {
        log::error(*e);
        return kExitUsage;
    }
    auto made = qa::makeOutputDir(opts.outputDir, "accuracy");
    if (!made.ok()) {
        log::error(made.error());
        return kExitFailed;
    }
    const std::filesystem::path dir = made.value();
    qa::AccuracyOptions options;
    // The 0 that stands for every core is resolved here, because the printed line and the JSON
    // summary report this number too.
    options.threads = opts.threads ? opts.threads : qa::defaultThreadCount();
    options.q31Stride = opts.q31Stride;
    options.floatStride = opts.floatStride;
    if (!log::enabled(log::Level::Info)) options.progress = qa::Progress::Style::Silent;
    // The steady clock is immune to changes of the system time. The span covers the measurement
    // alone, not the writing of files.
    auto started = std::chrono::steady_clock::now();
    std::vector<qa::RoutineAccuracy> results = qa::measureAccuracy(options);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    qa::printAccuracyTable(stdout, results);
    std::printf("\nmeasured in %.1f s on %u threads\n", wall, options.threads);
    // Pushes the buffered table out before the files are written, so it appears ahead of that
    // work.
    std::fflush(stdout);

    // The status is kept rather than returned at once, so the JSON summary is still written after
    // a failed table or plot. A failed summary then returns kExitFailed whatever this status was.
    int status = writeResults(
        dir, [&] { return qa::writeAccuracyFiles(dir, results); },
        [&] { return qa::writeAccuracyPlot(dir, results); }, opts.noPlot);
    if (!opts.json.empty()) {
        if (auto e = writeSummary(opts.json, accuracySummary(results, wall, options.threads))) {
            log::error(*e);
            return kExitFailed;
        }
    }
    return status;
}

}  // namespace qsim::tool
