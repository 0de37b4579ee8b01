/* qsim run: one simulation of the model's root in one of the three modes. */
#ifndef QSIM_TOOL_RUN_COMMAND_H
#define QSIM_TOOL_RUN_COMMAND_H

#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace qsim::tool {

struct RunOptions {
    std::string mode = "normal";       // normal | modelref | sil
    std::string input;                 // CSV or MAT-file; empty = built-in stimulus
    std::string output;                // CSV ("-" = stdout) or MAT-file; empty = not written
    double startTime = 0.0;
    double stopTime = 10.0;
    double stepSize = 0.001;
    bool trace = false;
    std::string protocol = "tcp";      // tcp | udp | udp-loss-detection (SIL)
    std::string saveState;             // MAT-file written at the end of the run
    std::string loadState;             // MAT-file restored before the first step
    std::string pluginDir;             // searched first for plug-ins and companions
    bool xilVerbose = false;
    std::optional<double> xilTimeout;  // seconds
    std::string pilVersion;            // in-the-loop release the host reports (testing)
};

// Adds the "run" subcommand; options land in opts.
CLI::App *addRunCommand(CLI::App &app, RunOptions &opts);

// Runs; answers the exit status (0 ok, 1 the run failed). Errors go to stderr.
int runCommand(const RunOptions &opts);

}  // namespace qsim::tool

#endif
