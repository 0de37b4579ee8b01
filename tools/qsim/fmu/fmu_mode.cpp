/* The FMU as a mode of qsim run, verify and sweep. */
#include "fmu_mode.h"

#include <CLI/CLI.hpp>

#include "host/interrupt.h"
#include "host/signals.h"

namespace qsim::tool {

// Drives an FMU through the importer's Unit and Instance, either along a simulation's time grid or
// as a function sampled by a sweep. A run opens the unit, counts the steps, starts one instance
// and then, step by step, hands the input from StepIo to evaluate, hands the answer back to StepIo
// and moves the instance on to the next time. The sweep factory shares one opened unit among its
// evaluators, each with a started instance of its own. A unit must outlive its instances, which
// the order of declarations here ensures.
void addFmuOptions(CLI::App &command, fmu::ImportOptions &o) {
    command.add_option("--fmu", o.path,
                       "An FMU (FMI 3.0 or 2.0) with a Float32 (2.0: Real) input and output, run "
                       "as an outside tool would (qsim export-fmu makes Quillet's)");
    command.add_option("--fmu-input", o.input, "The FMU's input variable")->capture_default_str();
    command.add_option("--fmu-output", o.output, "The FMU's output variable")
        ->capture_default_str();
    command.add_option("--fmu-interface", o.interface, "cs (Co-Simulation) or me (Model Exchange)")
        ->check(CLI::IsMember({"cs", "me"}))
        ->capture_default_str();
}

std::optional<std::string> checkFmu(const fmu::ImportOptions &options) {
    auto unit = fmu::Unit::open(options);
    if (!unit.ok()) return unit.error();
    return std::nullopt;
}

FmuRunOutcome runFmu(const fmu::ImportOptions &options, const SimulationOptions &simulation,
                     StepIo &io) {
    FmuRunOutcome outcome;
    auto opened = fmu::Unit::open(options);
    if (!opened.ok()) {
        outcome.openError = opened.error();
        return outcome;
    }
    const std::unique_ptr<fmu::Unit> unit = std::move(opened).value();
    outcome.provenance = unit->provenance();
    // A failed count is reported through openError as well, although the FMU itself did open; no
    // instance has been made by then.
    const auto counted = countSteps(simulation);
    if (!counted.ok()) {
        outcome.openError = counted.error();
        return outcome;
    }
    const int64_t steps = counted.value();
    const StepTimes times(simulation);
    std::unique_ptr<fmu::Instance> instance = unit->instantiate("qsim_root/fmu");
    auto failed = [&](const char *where, const std::string &text, double t) {
        outcome.failure = SimFailure{where, text, "", t};
    };
    if (auto e = instance->start(simulation.startTime, simulation.stopTime)) {
        failed("instantiation", *e, simulation.startTime);
        return outcome;
    }
    io.outputType(SS_SINGLE);
    for (int64_t k = 0; k < steps; ++k) {
        const double t = times.at(k);
        if (interruptRequested()) {
            failed("step", "interrupted", t);
            break;
        }
        float u = 0.0f, y = 0.0f;
        double value = 0.0;
        if (!io.input(k, t, u, value)) u = 0.0f;
        if (auto e = instance->evaluate(t, u, y)) {
            failed("step", *e, t);
            break;
        }
        if (auto e = io.output(k, t, static_cast<double>(y))) {
            failed("output", *e, t);
            break;
        }
        outcome.steps = k + 1;
        // Advancing happens only between steps: three steps at times 0, 1 and 2 need two advances
        // of 1, and the last evaluation is at time 2.
        if (k + 1 < steps) {
            if (auto e = instance->advance(t, times.at(k + 1) - t)) {
                failed("step", *e, t);
                break;
            }
        }
    }
    // Also reached after a break, so a failed run still terminates its instance; the earlier
    // failure is kept, being the cause. With 5 steps done the time is times.at(4), and with none
    // it is times.at(0).
    if (auto e = instance->finish(); e && !outcome.failure)
        failed("termination", *e, times.at(std::max<int64_t>(outcome.steps - 1, 0)));
    return outcome;
}

namespace {

class FmuEvaluator final : public qsim::analysis::SweepEvaluator {
public:
    FmuEvaluator(std::shared_ptr<const fmu::Unit> unit, std::unique_ptr<fmu::Instance> instance)
        : unit_(std::move(unit)), instance_(std::move(instance)) {}
    ~FmuEvaluator() override { instance_->finish(); }
    std::optional<std::string> evaluate(std::span<const float> in, std::span<float> out) override {
        // Every point is evaluated at time 0 on the same instance, with no advance between them.
        // out must hold at least as many elements as in; after an error its remaining elements are
        // left as they were.
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (auto e = instance_->evaluate(0.0, in[i], out[i])) return e;
        }
        return std::nullopt;
    }

private:
    std::shared_ptr<const fmu::Unit> unit_;  // outlives the instance
    std::unique_ptr<fmu::Instance> instance_;
};

}  // namespace

std::function<qsim::analysis::MadeEvaluator()> fmuSweepEvaluator(
    std::shared_ptr<const fmu::Unit> unit) {
    return [unit]() -> qsim::analysis::MadeEvaluator {
        std::unique_ptr<fmu::Instance> instance = unit->instantiate("qsim_sweep/fmu");
        if (auto e = instance->start(0.0, 10.0)) return *e;
        return std::make_unique<FmuEvaluator>(unit, std::move(instance));
    };
}

}  // namespace qsim::tool
