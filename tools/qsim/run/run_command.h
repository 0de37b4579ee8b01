/* qsim run: one simulation of the model's root in one of the three modes. */
#ifndef QUILLET_TOOLS_QSIM_RUN_COMMAND_H
#define QUILLET_TOOLS_QSIM_RUN_COMMAND_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fmu_import.h"
#include "host/block.h"
#include "host/engine.h"
#include "host/signals.h"
#include "host/xil/xil_config.h"
#include "progress.h"
#include "signal_files.h"

namespace CLI {
class App;
}

namespace qsim::tool {

struct RunOptions {
    std::string mode = "normal";  // normal | modelref | sil | pil
    std::string target;           // pil: the target's name (targets/targets.txt)
    std::string input;            // CSV or MAT-file; empty = built-in stimulus
    InputNames columns;           // --time-column, --input-column (CSV input)
    InputNames variables;         // --time-variable, --input-variable (MAT-file input)
    std::string output;           // CSV ("-" = stdout) or MAT-file; empty = not written
    double startTime = 0.0;
    double stopTime = 10.0;
    double stepSize = 0.001;
    bool startTimeSet = false;  // --start-time was given
    bool stopTimeSet = false;   // --stop-time was given (else a recorded input's end)
    bool trace = false;
    bool withInput = false;    // --with-input: the output file also holds u
    std::string json;          // --json: the summary as JSON; empty = not written
    std::string saveState;     // MAT-file written at the end of the run
    std::string loadState;     // MAT-file restored before the first step
    bool keepPartial = false;  // an interrupted run still writes the steps done to --output
    std::string pluginDir;     // searched first for plug-ins and companions
    // SIL: protocol, trace, timeout, release; the program and the transport library are found
    // when the mode is prepared.
    xil::XilConfig xil;
    fmu::ImportOptions fmu;  // --mode fmu: the FMU and its variables
};

// The block a mode runs (plug-in found in the search folders; for sil the XIL host services
// registered with opts.xil, pointed at Quillet and the transport library), or the error text
// why it cannot run.
std::optional<std::string> prepareMode(const RunOptions &opts, BlockConfig &config);

// The plug-in file a mode loads from the search folders, or nullopt (unknown mode, not found).
std::optional<std::string> findModePlugin(const std::string &mode, const std::string &pluginDir);

// What a run refuses before it starts (an output it cannot write in the asked format, a state
// file that is no MAT-file, options that do not go together); nullopt when the options fit.
std::optional<std::string> checkRunOptions(const RunOptions &opts);

// Adds --input and the options naming its time and input columns or variables.
void addInputOptions(CLI::App &cmd, RunOptions &opts);

// Reads opts.input (if given) with the columns or variables opts names; the error text when the
// names do not fit the input (no input, CSV names for a MAT-file) or the file cannot be read.
std::optional<std::string> readRunInput(const RunOptions &opts, InputSignal &input);

// The run's start, stop and step: a recorded input without --stop-time runs to its last sample.
SimulationOptions runSpan(const RunOptions &opts, const InputSignal *input);

// One run of opts.mode on input, exactly as `qsim run` performs it, without writing files.
struct ModeRunResult {
    OutputLog log;
    int64_t steps = 0;         // steps run
    bool started = false;      // the block was loaded and registration began
    double wallSeconds = 0.0;  // registration to finish
    std::string pluginPath;    // the plug-in file the block was loaded from
    std::string provenance;    // --mode fmu: Unit::provenance()
};
// nullopt when the run completed; else the error text as `qsim run` prints it.
// progress (if any) counts the steps.
std::optional<std::string> runMode(const RunOptions &opts, const InputSignal &input,
                                   ModeRunResult &result,
                                   qsim::analysis::Progress *progress = nullptr);

// The progress report of a run of steps on standard error: a bar on a terminal, plain lines
// otherwise, nothing for a run shorter than a second or with --quiet (null then).
std::unique_ptr<qsim::analysis::Progress> runProgress(const std::string &label, int64_t steps);

// The sample hits of opts.mode's block over a run of steps steps, from the sample times it
// registers (its ports and sample times are set up, nothing is started), or its sample time
// that the step cannot run. Both empty when the block cannot even be loaded: the run says why.
struct ModeTiming {
    std::optional<std::string> misfit;  // names the sample time and the step
    std::vector<bool> hits;             // per step: the block has a sample hit there
};
ModeTiming probeModeTiming(const RunOptions &opts, int64_t steps);

// The usage error for a step that opts.mode's block cannot run: "--step 0.003 cannot run mode
// modelref: its sample time 0 has period 0.001, ...".
std::string stepMisfitText(const RunOptions &opts, const std::string &misfit);

// Adds the "run" subcommand; options land in opts.
CLI::App *addRunCommand(CLI::App &app, RunOptions &opts);

// Runs; answers the exit status (0 ok, 1 the run failed, 2 usage or file error, 128 + the
// signal when a stop request ended it). Messages go to standard error.
int runCommand(const RunOptions &opts);

// Says on stderr which files XIL applications wrote on the host since the last call, one line
// each ("qsim: the XIL application wrote DIR/log.txt").
void reportTargetFiles();

// After a stop request has ended a command: says so once on stderr ("qsim: interrupted by
// SIGINT; the run was ended in order after the step at t=0.25"), unless the request was a broken
// standard output, and answers the exit status. `what` is "the run", "verify", "the sweep".
// outputs: what became of the command's result files ("--output 'y.csv' not written"), or "".
int interruptedStatus(const std::string &what, std::optional<double> time = std::nullopt,
                      const std::string &outputs = "");

}  // namespace qsim::tool

#endif
