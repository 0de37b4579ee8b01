/* The FMU as a mode of qsim run, verify and sweep: its options, the check before a run, the
 * run step by step, and the sweep's evaluator. */
#ifndef QUILLET_TOOLS_QSIM_FMU_MODE_H
#define QUILLET_TOOLS_QSIM_FMU_MODE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "fmu_import.h"
#include "host/block.h"
#include "host/engine.h"
#include "sweep.h"

namespace CLI {
class App;
}

namespace qsim::tool {

// --fmu, --fmu-input, --fmu-output, --fmu-interface.
void addFmuOptions(CLI::App &command, fmu::ImportOptions &options);

// Opens the FMU once to refuse it before a run starts; nullopt when it can run.
std::optional<std::string> checkFmu(const fmu::ImportOptions &options);

// What a run of the FMU came to.
struct FmuRunOutcome {
    std::optional<std::string> openError;  // the FMU could not be opened
    std::optional<SimFailure> failure;     // a call into it failed (or a stop request ended it)
    int64_t steps = 0;
    std::string provenance;  // Unit::provenance()
};

// Every step of the run: the input from io, the output to io.
FmuRunOutcome runFmu(const fmu::ImportOptions &options, const SimulationOptions &simulation,
                     StepIo &io);

// The sweep's evaluator factory for an opened unit (one instance per thread).
std::function<qsim::analysis::MadeEvaluator()> fmuSweepEvaluator(
    std::shared_ptr<const fmu::Unit> unit);

}  // namespace qsim::tool

#endif
