/* qsim: the command-line simulator for the model Quillet. */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "accuracy_command.h"
#include "targets_command.h"
#include "host/interrupt.h"
#include "run_command.h"
#include "sweep_command.h"
#include "verify_command.h"

namespace {

// Parses the command line, runs the chosen command and turns the outcome into the exit status.
// main holds the option structs, registers the commands with them, and sets the log level, the
// warning sink and the interrupt handlers only after the parse, because the level and the handlers
// depend on its result. A usage error returns 2, with a hint from suggestion, which ranks known
// names by editDistance. Lack of memory or of a system resource during a command is caught here
// and gives status 1.
size_t editDistance(const std::string &a, const std::string &b) {
    // Levenshtein distance in a single row. Before pass i, row[j] is the distance from the first
    // i-1 characters of a to the first j of b; "rnu" to "run" gives 2, since a swap counts as two
    // replacements.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            // The cheapest of dropping a character of a, adding one of b, or replacing one, which
            // is free when they match. diagonal holds the old row[j - 1], which this pass has
            // already overwritten.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " Did you mean '--stop-time'?" for a likely typo of one of the command's options.
std::string suggestion(const CLI::App &command, const std::vector<std::string> &unexpected) {
    for (const std::string &arg : unexpected) {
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

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{
        "qsim: runs the model Quillet as the custom-code block (normal), as the "
        "referenced model's simulation target (modelref) or software-in-the-loop "
        "against the Quillet XIL application (sil)."};
    app.footer(
        "Examples:\n  qsim run --mode normal --stop-time 10 --output y.csv\n"
        "  qsim verify                      (all three modes against the direct call)\n"
        "  qsim run --mode pil --target aarch64   (the application on an emulated processor)\n"
        "  qsim targets                     (the PIL targets and what they need)\n"
        "Run 'qsim <command> --help' for the options of a command.");
    qsim::tool::RunOptions runOptions;
    CLI::App *run = qsim::tool::addRunCommand(app, runOptions);
    qsim::tool::VerifyOptions verifyOptions;
    CLI::App *verify = qsim::tool::addVerifyCommand(app, verifyOptions);
    qsim::tool::SweepCommandOptions sweepOptions;
    CLI::App *sweep = qsim::tool::addSweepCommand(app, sweepOptions);
    qsim::tool::AccuracyCommandOptions accuracyOptions;
    CLI::App *accuracy = qsim::tool::addAccuracyCommand(app, accuracyOptions);
    qsim::tool::TargetsOptions targetsOptions;
    CLI::App *targets = qsim::tool::addTargetsCommand(app, targetsOptions);
    const CLI::App *commands[] = {run, verify, sweep, accuracy, targets};
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        const CLI::App *in = nullptr;
        for (const CLI::App *command : commands) {
            if (command->parsed()) in = command;
        }
        std::string hint;
        if (const auto *extras = dynamic_cast<const CLI::ExtrasError *>(&e)) {
            (void)extras;
            hint = suggestion(in ? *in : app, in ? in->remaining() : app.remaining());
        }
        std::cerr << "qsim: error: " << e.what() << hint << "\n"
                  << (in ? "Run 'qsim " + in->get_name() + " --help' for usage.\n"
                         : std::string("Run 'qsim --help' for usage.\n"));
        return 2;
    }
    // Runs and sweeps end in order on a stop request (terminate, stop hook, cleanup);
    // accuracy starts no process and keeps the default actions.
    if (run->parsed() || verify->parsed() || sweep->parsed()) qsim::installInterruptHandlers();
    // A run holds its whole input and output log in memory: a long one can need more than
    // there is, which ends it with a message instead of an abort.
    int status = 0;
    try {
        if (run->parsed())
            status = qsim::tool::runCommand(runOptions);
        else if (verify->parsed())
            status = qsim::tool::verifyCommand(verifyOptions);
        else if (sweep->parsed())
            status = qsim::tool::sweepCommand(sweepOptions);
        else if (accuracy->parsed())
            status = qsim::tool::accuracyCommand(accuracyOptions);
        else if (targets->parsed())
            status = qsim::tool::targetsCommand(targetsOptions);
        else
            std::cout << app.help();
    } catch (const std::bad_alloc &) {
        std::cerr << "qsim: error: out of memory: the run needs more memory than there is; a "
                     "shorter --stop-time or a larger --step needs less.\n";
        status = 1;
    }
    // Standard output led into a pipe that was closed: everything has stopped in order, and
    // qsim ends as a tool in a pipe does, without a word.
    if (qsim::interruptRequested() && qsim::interruptIsQuiet()) qsim::endQuietly();
    return status;
}
