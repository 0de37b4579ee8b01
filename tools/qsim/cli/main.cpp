/* qsim: the command-line simulator for the model Quillet. */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "accuracy_command.h"
#include "completion_command.h"
#include "deferred_options.h"
#include "exit_status.h"
#include "fmu_export.h"
#include "host/interrupt.h"
#include "host/mex_output.h"
#include "locations.h"
#include "log.h"
#include "run_command.h"
#include "summary_json.h"
#include "sweep_command.h"
#include "sweep_merge_command.h"
#include "targets_command.h"
#include "verify_command.h"
#include "version_info.h"

namespace {

size_t editDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " Did you mean '--stop-time'?" for a likely typo of one of the command's options.
std::string suggestion(const CLI::App &command, const std::vector<std::string> &unexpected) {
    for (const std::string &arg : unexpected) {
        if (arg.empty()) continue;
        // A word where a command belongs: the nearest command name.
        if (arg[0] != '-' && !command.get_parent()) {
            std::string best;
            size_t bestDistance = 3;
            for (const CLI::App *sub : command.get_subcommands({})) {
                size_t d = editDistance(arg, sub->get_name());
                if (d < bestDistance) {
                    bestDistance = d;
                    best = sub->get_name();
                }
            }
            return best.empty() ? "" : " (did you mean '" + best + "'?)";
        }
        if (arg.rfind("--", 0) != 0) continue;
        std::string word = arg.substr(0, arg.find('='));
        std::string best;
        size_t bestDistance = 4;
        for (const CLI::Option *opt : command.get_options()) {
            for (const std::string &name : opt->get_lnames()) {
                size_t d = editDistance(word, "--" + name);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = "--" + name;
                }
            }
        }
        if (!best.empty()) return " (did you mean '" + best + "'?)";
    }
    return "";
}

// A command of qsim's: its subcommand and what choosing it means.
struct Command {
    CLI::App *app;
    std::function<int()> run;                // its exit status
    const std::string *pluginDir = nullptr;  // the folder it loads code from, checked first
    bool stopsInOrder = false;               // a stop request ends it in order
};

struct CommonOptions {
    bool quiet = false;    // -q: errors only
    std::string logLevel;  // empty = info
};

// -q/--quiet and --log-level, accepted before the command and after it.
void addCommonOptions(CLI::App &command, CommonOptions &o) {
    command.add_flag("-q,--quiet", o.quiet,
                     "Errors only on standard error: no notes, warnings or progress");
    command
        .add_option("--log-level", o.logLevel,
                    "Messages on standard error: error, warning, info or debug (default info)")
        ->check(CLI::IsMember({"error", "warning", "info", "debug"}));
}

constexpr const char *kExitCodes =
    "Exit status: 0 success; 1 the run or a verdict failed; 2 usage or file error (also a "
    "missing input or state file and an output that cannot be written, checked before the "
    "run); 130 interrupted.\n";

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{
        "qsim: runs the model Quillet as the custom-code block (normal), as the "
        "referenced model's simulation target (modelref), software-in-the-loop "
        "against the Quillet XIL application (sil) or processor-in-the-loop against its "
        "build for an emulated processor (pil).",
        "qsim"};
    app.footer(std::string(kExitCodes) +
               "Results go to standard output (or the files named), messages to standard "
               "error.\nExamples:\n  qsim run --mode normal --stop-time 10 --output y.csv\n"
               "  qsim verify                      (all three modes against the direct call)\n"
               "  qsim run --mode pil --target aarch64   (the application on an emulated "
               "processor)\n"
               "  qsim targets                     (the PIL targets and what they need)\n"
               "Run 'qsim <command> --help' for the options of a command.");
    CommonOptions common;
    addCommonOptions(app, common);
    bool showVersion = false;
    app.add_flag("--version", showVersion, "Version, commit, compiler and build flags");
    qsim::tool::RunOptions runOptions;
    CLI::App *run = qsim::tool::addRunCommand(app, runOptions);
    qsim::tool::VerifyOptions verifyOptions;
    CLI::App *verify = qsim::tool::addVerifyCommand(app, verifyOptions);
    qsim::tool::SweepCommandOptions sweepOptions;
    CLI::App *sweep = qsim::tool::addSweepCommand(app, sweepOptions);
    qsim::tool::SweepMergeOptions mergeOptions;
    CLI::App *sweepMerge = qsim::tool::addSweepMergeCommand(app, mergeOptions);
    qsim::tool::AccuracyCommandOptions accuracyOptions;
    CLI::App *accuracy = qsim::tool::addAccuracyCommand(app, accuracyOptions);
    qsim::tool::TargetsOptions targetsOptions;
    CLI::App *targets = qsim::tool::addTargetsCommand(app, targetsOptions);
    qsim::tool::ExportFmuOptions exportFmuOptions;
    CLI::App *exportFmu = qsim::tool::addExportFmuCommand(app, exportFmuOptions);
    CLI::App *version =
        app.add_subcommand("version", "Version, commit, compiler and build flags (as --version)");
    version->footer("Examples:\n  qsim version\n  qsim --version");
    qsim::tool::CompletionCommands completion;
    qsim::tool::addCompletionCommands(app, completion);
    const auto printVersion = [] {
        std::cout << qsim::tool::versionText();
        return qsim::tool::kExitSuccess;
    };
    const auto writeCompletion = [&app, &completion] {
        return qsim::tool::completionCommand(app, completion);
    };
    // One row per command: how it runs, the folder it loads code from (checked before it starts)
    // and whether a stop request ends it in order (runs and sweeps: terminate, stop hook,
    // cleanup; the others start no process and keep the default actions).
    const Command commands[] = {
        {run, [&] { return qsim::tool::runCommand(runOptions); }, &runOptions.pluginDir, true},
        {verify, [&] { return qsim::tool::verifyCommand(verifyOptions); },
         &verifyOptions.run.pluginDir, true},
        {sweep, [&] { return qsim::tool::sweepCommand(sweepOptions); }, &sweepOptions.run.pluginDir,
         true},
        {sweepMerge, [&] { return qsim::tool::sweepMergeCommand(mergeOptions); }},
        {accuracy, [&] { return qsim::tool::accuracyCommand(accuracyOptions); }},
        {targets, [&] { return qsim::tool::targetsCommand(targetsOptions); },
         &targetsOptions.pluginDir},
        {exportFmu, [&] { return qsim::tool::exportFmuCommand(exportFmuOptions); }},
        {version, printVersion},
        {completion.completion, writeCompletion},
        {completion.manPage, writeCompletion},
    };
    for (const Command &command : commands) {
        CLI::App *sub = command.app;
        qsim::tool::addWhenChosen(*sub, [sub, &common] { addCommonOptions(*sub, common); });
        sub->footer(std::string(kExitCodes) + sub->get_footer());
    }
    qsim::tool::setCommandLine(argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        const CLI::App *in = nullptr;
        for (const Command &command : commands) {
            if (command.app->parsed()) in = command.app;
        }
        std::string what = e.what();
        std::string hint;
        if (dynamic_cast<const CLI::ExtrasError *>(&e)) {
            std::vector<std::string> extras = in ? in->remaining() : app.remaining();
            hint = suggestion(in ? *in : app, extras);
            if (!in && !extras.empty() && !extras.front().empty() && extras.front()[0] != '-')
                what = "unknown command '" + qsim::tool::log::shown(extras.front()) + "'";
        }
        return qsim::tool::usageError(in ? in->get_name() : std::string(), what + hint);
    }
    namespace log = qsim::tool::log;
    log::setLevel(common.quiet ? log::Level::Error
                               : log::parseLevel(common.logLevel).value_or(log::Level::Info));
    // Plug-in warnings (mexWarnMsgTxt) are warnings of qsim's own.
    qsim::setWarningSink([](std::string_view text) {
        std::string line(text);
        if (line.rfind("Warning: ", 0) == 0) line.erase(0, 9);
        while (!line.empty() && line.back() == '\n') line.pop_back();
        log::warning(line);
    });
    if (showVersion) return printVersion();
    const Command *chosen = nullptr;
    for (const Command &command : commands)
        if (command.app->parsed()) chosen = &command;
    if (!chosen) {
        std::string names;
        for (const Command &command : commands)
            if (command.app != completion.manPage)  // built in, not for users to call
                names += (names.empty() ? "" : ", ") + command.app->get_name();
        std::cerr << app.help() << "qsim: error: no command given (" << names << ")\n";
        return qsim::tool::kExitUsage;
    }
    // The folders qsim loads code from, checked once before the command looks into them.
    if (chosen->pluginDir) {
        if (std::optional<std::string> problem = qsim::tool::checkPluginDirs(*chosen->pluginDir))
            return qsim::tool::usageError(chosen->app->get_name(), *problem);
    }
    if (chosen->stopsInOrder) qsim::installInterruptHandlers();
    // A run that keeps its series (verify, a MAT output) can need more memory than there is,
    // which ends it with a message instead of an abort.
    int status = qsim::tool::kExitSuccess;
    try {
        status = chosen->run();
    } catch (const std::bad_alloc &) {
        log::error(
            "out of memory: the run needs more memory than there is; a shorter --stop-time, a "
            "larger --step or a CSV output needs less.");
        status = qsim::tool::kExitFailed;
    } catch (const std::system_error &e) {
        // A thread or another system resource that could not be had (ulimit -v or -u).
        std::cerr << "qsim: error: the system refused a resource the command needs: " << e.what()
                  << " (see the limits of 'ulimit -a')\n";
        status = qsim::tool::kExitFailed;
    } catch (const std::exception &e) {
        // The last resort: a failure no command foresaw still ends with a message, not an abort.
        log::error(std::string("the command failed: ") + log::shown(e.what()));
        status = qsim::tool::kExitFailed;
    }
    // Standard output led into a pipe that was closed: everything has stopped in order, and
    // qsim ends as a tool in a pipe does, without a word.
    if (qsim::interruptRequested() && qsim::interruptIsQuiet()) qsim::endQuietly();
    return status;
}
