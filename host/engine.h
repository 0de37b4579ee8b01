/* The simulation engine: a fixed-step discrete loop over one block.
 *
 * setUp() runs, in the simulator's order: port frame and data-type propagation where ports are
 * inherited, sample times, work widths, run-time storage, mdlSetupRuntimeResources, mdlStart,
 * mdlInitializeConditions and the system initialize method. run() then steps from the start
 * to the stop time: it drives input port 0, calls mdlOutputs (and mdlUpdate) for every sample
 * time that has a hit, and logs output port 0. finish() calls mdlTerminate and
 * mdlCleanupRuntimeResources once, also after a failure. The block must be registered first. */
#ifndef QUILLET_HOST_ENGINE_H
#define QUILLET_HOST_ENGINE_H

#include <cstdint>
#include <optional>
#include <string>

#include "host/api.h"
#include "host/block.h"
#include "host/expected.h"
#include "host/signals.h"

namespace qsim {

struct SimulationOptions {
    double startTime = 0.0;
    double stopTime = 10.0;
    double stepSize = 0.001;
    int sourceDataType = SS_SINGLE;  // the data type of the signal driving input port 0
};

// The times of a run's steps: start + k * step as the double nearest to that decimal time when
// start and step are short decimals (0.1 + 1 * 0.05 is 0.15, not 0.15000000000000002), else
// computed in double precision.
class QSIM_API StepTimes {
public:
    explicit StepTimes(const SimulationOptions &options);
    double at(int64_t k) const;

private:
    double start_, step_;
    bool decimal_ = false;         // start and step are exact in the units below
    int64_t startUnits_ = 0;       // start in units of 1 / unitsPerSecond_
    int64_t stepUnits_ = 0;        // step in those units
    double unitsPerSecond_ = 1.0;  // a power of ten
};

// How far apart two times near t may lie and still be the same time on a grid of stepSize: a
// millionth of a step, or a few units of rounding at t's magnitude when that is more.
QSIM_API double sameTimeTolerance(double stepSize, double t);

// Which sample of a recorded input holds at each step, at zero order: the latest sample whose
// time is not after the step's time (within sameTimeTolerance; the first sample before
// it), or without times sample k for step k and the last one after the end. Steps are asked in
// order.
class QSIM_API HeldInput {
public:
    HeldInput(const InputSignal &input, double stepSize);
    // The sample index for step k at time t; the input must have a sample.
    size_t sampleAt(int64_t k, double t);

private:
    const InputSignal &input_;
    double stepSize_;
    size_t next_ = 0;  // current sample of a timed input
};

// What drives input port 0 and takes output port 0, one step at a time in step order, so that
// a run need hold neither its whole input nor its whole output.
class QSIM_API StepIo {
public:
    virtual ~StepIo() = default;
    // Output port 0's data type, once before the first step.
    virtual void outputType(int dataTypeId) { (void)dataTypeId; }
    // The input at step k (time t) in both forms; false when there is no input at all.
    virtual bool input(int64_t k, double t, float &single, double &value) = 0;
    // Output port 0 after step k; an error text stops the run with it.
    virtual std::optional<std::string> output(int64_t k, double t, double value) = 0;
};

// The number of steps from start to stop (both included when stop lies on the step grid),
// or an error text for options that make no run.
QSIM_API Expected<int64_t, std::string> countSteps(const SimulationOptions &options);

class QSIM_API Simulation {
public:
    Simulation(Block &block, SimulationOptions options);
    ~Simulation();  // finishes the block if that has not happened
    Simulation(const Simulation &) = delete;
    Simulation &operator=(const Simulation &) = delete;

    // Ports and sample times only, as setUp begins: nothing in the block starts, so a caller can
    // learn its sample hits, or that its sample times do not fit the step, before a run. A
    // finish() after this alone calls no method of the block.
    std::optional<SimFailure> setUpTiming();
    // After setUpTiming (or setUp) failed: the block's sample time that the step cannot run,
    // naming both.
    const std::optional<std::string> &timingMisfit() const { return misfit_; }
    // After restoreState failed: why the saved state's time is no step of this run (off the
    // step grid, or after the stop time); the run's options, not the block, are at fault.
    const std::optional<std::string> &stateMisfit() const { return stateMisfit_; }
    // After setUpTiming: whether the block has a sample hit at step k.
    bool hasHitAt(int64_t k) const;

    std::optional<SimFailure> setUp();
    // Restores a saved state before run(): the block's mdlSetSimState where it has one, else
    // the host sets the block's timing. The run resumes at the next hit the block restored (its
    // tNext and tNextTid), or at the state's without mdlSetSimState. A state that is malformed
    // or does not fit this run is refused before the block sees it and changes nothing; a
    // restored next hit that does not fit this run is refused too.
    std::optional<SimFailure> restoreState(const mxArray *state);
    // The block's state now: its mdlGetSimState where it has one, else its timing.
    Expected<ArrayPtr, SimFailure> saveState();
    // Runs every remaining step, the input held at zero order, the output logged.
    std::optional<SimFailure> run(const InputSignal &input, OutputLog &log);
    // Runs every remaining step with io supplying the input and taking the output.
    std::optional<SimFailure> run(StepIo &io);
    std::optional<SimFailure> finish();

    int64_t firstStep() const { return firstStep_; }  // where run() starts (resume)
    int64_t stepsRun() const { return stepsRun_; }
    double timeOfStep(int64_t k) const;

private:
    std::optional<SimFailure> hostFailure(const std::string &message);
    std::optional<SimFailure> propagatePorts();
    // The step at which a next hit at tNext of task tid resumes this run; whose names whose
    // time it is in the refusal ("its", "the block restored its").
    Expected<int64_t, SimFailure> resumeStep(double tNext, int tid, const std::string &whose);
    std::optional<SimFailure> setUpSampleTimes();
    void setSampleHits(int64_t k);
    int64_t nextHitStep(int64_t k, int &tid) const;

    Block &block_;
    SimStruct *S_;
    SimulationOptions options_;
    int64_t totalSteps_ = 0;  // steps of the whole run
    int64_t firstStep_ = 0;
    int64_t stepsRun_ = 0;
    bool setUpCalled_ = false;
    bool timingSetUp_ = false;
    std::optional<std::string> misfit_;
    std::optional<std::string> stateMisfit_;
    bool finished_ = false;
    struct Rate {
        int64_t period;  // in steps
        int64_t offset;  // in steps
        bool hitsAt(int64_t k) const {
            const int64_t since = k - offset;
            return since >= 0 && since % period == 0;
        }
    };
    std::vector<Rate> rates_;
    StepTimes times_;
};

}  // namespace qsim

#endif
