/* The simulation engine: a fixed-step discrete loop over one block.
 *
 * setUp() runs, in the simulator's order: port frame and data-type propagation where ports are
 * inherited, sample times, work widths, run-time storage, mdlSetupRuntimeResources, mdlStart,
 * mdlInitializeConditions and the system initialize method. run() then steps from the start
 * to the stop time: it drives input port 0, calls mdlOutputs (and mdlUpdate) for every sample
 * time that has a hit, and logs output port 0. finish() calls mdlTerminate and
 * mdlCleanupRuntimeResources once, also after a failure. The block must be registered first. */
#ifndef QSIM_HOST_ENGINE_H
#define QSIM_HOST_ENGINE_H

#include <cstdint>
#include <optional>
#include <string>

#include "api.h"
#include "block.h"
#include "signals.h"

namespace qsim {

struct SimulationOptions {
    double startTime = 0.0;
    double stopTime = 10.0;
    double stepSize = 0.001;
    int sourceDataType = SS_SINGLE;  // the data type of the signal driving input port 0
};

// The number of steps from start to stop (both included when stop lies on the step grid),
// or an error text for options that make no run.
QSIM_API std::optional<std::string> countSteps(const SimulationOptions &options, int64_t &steps);

class QSIM_API Simulation {
public:
    Simulation(Block &block, SimulationOptions options);
    ~Simulation();  // finishes the block if that has not happened
    Simulation(const Simulation &) = delete;
    Simulation &operator=(const Simulation &) = delete;

    CallResult setUp();
    // Restores a saved state before run(): the block's mdlSetSimState where it has one, else
    // the host sets the block's timing. The run resumes at the state's next-hit time. A state
    // that is malformed or does not fit this run is refused and changes nothing.
    CallResult restoreState(const mxArray *state);
    // The block's state now: its mdlGetSimState where it has one, else its timing.
    CallResult saveState(ArrayPtr &state);
    CallResult run(const InputSignal &input, OutputLog &log);
    CallResult finish();

    int64_t totalSteps() const { return totalSteps_; }  // steps of the whole run
    int64_t firstStep() const { return firstStep_; }    // where run() starts (resume)
    int64_t stepsRun() const { return stepsRun_; }
    double timeOfStep(int64_t k) const;

private:
    CallResult hostFailure(const std::string &message);
    CallResult propagatePorts();
    CallResult setUpSampleTimes();
    void setSampleHits(int64_t k);
    int64_t nextHitStep(int64_t k, int &tid) const;

    Block &block_;
    SimStruct *S_;
    SimulationOptions options_;
    int64_t totalSteps_ = 0;
    int64_t firstStep_ = 0;
    int64_t stepsRun_ = 0;
    bool setUpCalled_ = false;
    bool finished_ = false;
    struct Rate {
        int64_t period;  // in steps
        int64_t offset;  // in steps
    };
    std::vector<Rate> rates_;
};

}  // namespace qsim

#endif
