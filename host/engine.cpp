/* The fixed-step discrete simulation loop over one block. */
#include "host/engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "host/interrupt.h"
#include "host/number_text.h"
#include "host/sim_state.h"
#include "host/trace.h"

namespace qsim {
namespace {

// Times within this fraction of a step are the same time.
constexpr double kTimeTolerance = 1e-6;

// A finite double's shortest decimal form as digits * 10^-scale with scale >= 0, when the
// digits fit exactly in a double's integer range.
struct Decimal {
    // Carries the sign of the value. Its magnitude stays below 2^53, so it converts to double
    // without rounding.
    int64_t digits;
    int scale;
};

// Up to this bound a double represents each integer exactly, which is what makes the decimal
// arithmetic below exact.
constexpr int64_t kExactIntegers = int64_t{1} << 53;
constexpr int kMaxScale = 22;  // 10^22 is the largest power of ten a double holds exactly

// Prints v in the shortest scientific form that reads back as the same double, then moves the
// exponent into the scale. 0.05 prints as 5e-02: digits 5, one digit, exponent -2, so scale is 1 -
// 1 + 2 = 2. An empty result sends callers to plain double arithmetic; it is not an error.
std::optional<Decimal> shortestDecimal(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view text(buf, static_cast<size_t>(r.ptr - buf));
    size_t e = text.find('e');
    if (e == std::string_view::npos) return std::nullopt;
    // The view is not null-terminated, so it is copied into a string first; atoi then accepts the
    // sign and the leading zeros of a text such as +03.
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    bool negative = text.front() == '-';
    int64_t digits = 0;
    int count = 0;
    // Skips the sign and the decimal point. A shortest form has at most 17 significant digits, so
    // the sum cannot overflow an int64_t.
    for (char c : text.substr(0, e)) {
        if (c < '0' || c > '9') continue;
        digits = digits * 10 + (c - '0');
        ++count;
    }
    int scale = count - 1 - exponent;
    // A negative scale means trailing zeros are missing: 1250 prints as 1.25e+03, giving digits
    // 125 and scale -1, which becomes digits 1250 and scale 0. The test comes before the
    // multiplication so that digits never grows past the exact range.
    while (scale < 0) {
        if (digits > kExactIntegers / 10) return std::nullopt;
        digits *= 10;
        ++scale;
    }
    // Refuses values with no short decimal form. 0.30000000000000004 has 17 digits,
    // 30000000000000004, which is above 2^53.
    if (scale > kMaxScale || digits >= kExactIntegers) return std::nullopt;
    return Decimal{negative ? -digits : digits, scale};
}

// Callers in this file pass at most kMaxScale, so the product stays in the exact range.
double powerOfTen(int n) {
    double p = 1.0;
    for (int i = 0; i < n; ++i) p *= 10.0;  // exact up to 10^22
    return p;
}

// v / step as a whole number of steps, if it is one (within the tolerance).
std::optional<int64_t> wholeSteps(double v, double step) {
    double ratio = v / step;
    // The finite test also catches a division by zero. The bound lies just below 2^53, where a
    // double still resolves single integers, and keeps the conversion to int64_t in range.
    if (!std::isfinite(ratio) || std::fabs(ratio) > 9.0e15) return std::nullopt;
    double r = std::nearbyint(ratio);
    if (std::fabs(ratio - r) > kTimeTolerance * std::max(1.0, std::fabs(ratio)) &&
        std::fabs(ratio - r) > kTimeTolerance) {
        return std::nullopt;
    }
    return static_cast<int64_t>(std::llround(ratio));
}

// Whole steps from start to stop when all three are short decimals that fit one power of ten
// as exact integers (100000.002 - 100000 is 2 steps of 0.001, whatever the doubles' rounding).
std::optional<int64_t> decimalStepCount(const SimulationOptions &o) {
    // For start 0, stop 1 and step 0.3 the common scale is 1, the units are 0, 10 and 3, and the
    // result is 10 / 3 = 3 whole steps, the last at 0.9.
    auto start = shortestDecimal(o.startTime);
    auto stop = shortestDecimal(o.stopTime);
    auto step = shortestDecimal(o.stepSize);
    if (!start || !stop || !step) return std::nullopt;
    // The largest scale is the finest unit of the three, so the other two are only ever multiplied
    // up and lose no digits.
    const int scale = std::max({start->scale, stop->scale, step->scale});
    int64_t units[3];
    const Decimal *parts[3] = {&*start, &*stop, &*step};
    for (int i = 0; i < 3; ++i) {
        // 10^18 is the largest power of ten an int64_t holds; a larger factor could not be cast.
        if (scale - parts[i]->scale > 18) return std::nullopt;
        const auto factor = static_cast<int64_t>(powerOfTen(scale - parts[i]->scale));
        // An overflow is no error here: countSteps then falls back to its floating-point count.
        if (__builtin_mul_overflow(parts[i]->digits, factor, &units[i])) return std::nullopt;
    }
    int64_t span;
    if (__builtin_sub_overflow(units[1], units[0], &span) || span < 0 || units[2] <= 0)
        return std::nullopt;
    // Integer division drops the remainder, so a stop time between two grid times counts only up
    // to the grid time before it.
    return span / units[2];
}

}  // namespace

double sameTimeTolerance(double stepSize, double t) {
    // With step 0.001 the first term is 1e-9. At t = 10 the rounding term is about 9e-15 and the
    // step decides; at t = 1e7 it is about 8.9e-9 and takes over.
    return std::max(stepSize * kTimeTolerance,
                    4 * std::numeric_limits<double>::epsilon() * std::fabs(t));
}

// Only a reference to the input is kept, so the signal must outlive this object.
HeldInput::HeldInput(const InputSignal &input, double stepSize)
    : input_(input), stepSize_(stepSize) {}

// For a timed input next_ only moves forward, so one pass over the samples serves the whole run,
// and asking for an earlier time would return a sample that is too late. With times 0, 0.5 and
// 1.0, t = 0.7 gives index 1. Of several samples with equal times the last one holds.
size_t HeldInput::sampleAt(int64_t k, double t) {
    const size_t samples = input_.value.size();
    // k must not be negative, since the cast would turn it into a huge index and pick the last
    // sample.
    if (input_.time.empty()) return std::min(static_cast<size_t>(k), samples - 1);
    const double tolerance = sameTimeTolerance(stepSize_, t);
    while (next_ + 1 < samples && input_.time[next_ + 1] <= t + tolerance) ++next_;
    return next_;
}

// Tries to put start and step on one integer grid. Each early return leaves decimal_ false, and
// at() then uses double arithmetic. Start 0.1 and step 0.05 give scale 2, start 10 units, step 5
// units and 100 units per second, so step 1 is 15 / 100 = 0.15.
StepTimes::StepTimes(const SimulationOptions &o) : start_(o.startTime), step_(o.stepSize) {
    auto start = shortestDecimal(o.startTime);
    auto step = shortestDecimal(o.stepSize);
    if (!start || !step) return;
    // start and step over one power of ten, as exact integers.
    const int scale = std::max(start->scale, step->scale);
    // The same int64_t limit on powers of ten as in decimalStepCount.
    if (scale - start->scale > 18 || scale - step->scale > 18) return;
    const auto startScale = static_cast<int64_t>(powerOfTen(scale - start->scale));
    const auto stepScale = static_cast<int64_t>(powerOfTen(scale - step->scale));
    if (__builtin_mul_overflow(start->digits, startScale, &startUnits_) ||
        __builtin_mul_overflow(step->digits, stepScale, &stepUnits_)) {
        return;
    }
    unitsPerSecond_ = powerOfTen(scale);
    // Set last, because at() reads the unit fields only when this is true; an overflow above may
    // leave them half filled.
    decimal_ = true;
}

// The range is checked for each k, not once per run, so a long run can use the exact form for its
// early steps and the double form once the units reach 2^53.
double StepTimes::at(int64_t k) const {
    int64_t steps, units;
    if (decimal_ && k >= 0 && !__builtin_mul_overflow(stepUnits_, k, &steps) &&
        !__builtin_add_overflow(startUnits_, steps, &units) && units > -kExactIntegers &&
        units < kExactIntegers) {
        // Both exact: the quotient is the double nearest to the decimal time.
        return static_cast<double>(units) / unitsPerSecond_;
    }
    // Multiplying k by the step, rather than adding the step k times, keeps rounding errors from
    // piling up over the run.
    return start_ + static_cast<double>(k) * step_;
}

// Counts grid times, not intervals, hence the + 1 on each result: equal start and stop times give
// one step. The checks run in order, so the division below sees finite times and a positive step.
Expected<int64_t, std::string> countSteps(const SimulationOptions &o) {
    if (!std::isfinite(o.startTime) || !std::isfinite(o.stopTime)) {
        return "start time " + numberText(o.startTime) + " and stop time " +
               numberText(o.stopTime) + " must be finite";
    }
    // The finite test is needed for NaN, which would pass the comparison with zero.
    if (!std::isfinite(o.stepSize) || o.stepSize <= 0.0) {
        return "step size " + numberText(o.stepSize) + " must be a positive number";
    }
    if (o.stopTime < o.startTime) {
        return "stop time " + numberText(o.stopTime) + " lies before start time " +
               numberText(o.startTime);
    }
    double ratio = (o.stopTime - o.startTime) / o.stepSize;
    // Also catches a quotient that overflowed to infinity, and bounds the ratio so that the
    // conversions to int64_t below fit.
    if (ratio > 1.0e12) {
        return "the run from " + numberText(o.startTime) + " to " + numberText(o.stopTime) +
               " at step " + numberText(o.stepSize) + " would take more than 1e12 steps";
    }
    // Times written as short decimals: counted exactly, as the user wrote them.
    if (auto steps = decimalStepCount(o)) return *steps + 1;
    // Stop on the step grid (within rounding): both ends included. Otherwise the last step
    // is the last grid time before the stop time. The difference of two times carries the
    // rounding of their magnitude, so the tolerance grows with it.
    const double magnitude = std::max(std::fabs(o.startTime), std::fabs(o.stopTime));
    // Measured in steps. The first term allows one part in 1e9 of the run's length; the second is
    // the rounding of the times themselves, divided by the step.
    const double tolerance = 1e-9 * std::max(1.0, ratio) +
                             4 * std::numeric_limits<double>::epsilon() * magnitude / o.stepSize;
    double r = std::nearbyint(ratio);
    // A ratio of 2.9999999999 rounds to 3 and gives 4 steps, where floor alone would lose the one
    // at the stop time. A ratio of 3.4 falls through to floor and also gives 4.
    if (std::fabs(ratio - r) <= tolerance) return static_cast<int64_t>(std::llround(ratio)) + 1;
    return static_cast<int64_t>(std::floor(ratio)) + 1;
}

Simulation::Simulation(Block &block, SimulationOptions options)
    : block_(block), S_(block.S()), options_(options), times_(options) {
    // A constructor has no way to return the error text, so bad options leave the count at zero
    // here; setUpTiming counts again and reports the reason.
    const auto steps = countSteps(options_);
    totalSteps_ = steps.ok() ? steps.value() : 0;
}

// The result is dropped here, so a caller who wants to see a failure of the block's termination
// must call finish() itself. finished_ makes this second call do nothing.
Simulation::~Simulation() { finish(); }

double Simulation::timeOfStep(int64_t k) const { return times_.at(k); }

// Always returns a filled optional, which resumeStep and saveState rely on when they dereference
// it directly. The failure is stamped with the block's current time.
std::optional<SimFailure> Simulation::hostFailure(const std::string &message) {
    if (trace::enabled()) trace::line("host: " + message);
    return SimFailure{"host", message, "", ssGetT(S_)};
}

// Settles what the ports leave open, in the order width, frame, data type. For input frames and
// for data types the block's own method is asked first and a default fills whatever it leaves
// open, so no port is still inherited when setUp checks the types.
std::optional<SimFailure> Simulation::propagatePorts() {
    // A negative width is one still left open; it becomes a one-dimensional signal with a single
    // element.
    auto fixWidth = [](SsPortInfo &p) {
        if (p.width < 0) {
            p.width = 1;
            p.numDims = 1;
            p.dims[0] = 1;
        }
    };
    for (int i = 0; i < S_->numInputPorts; ++i) fixWidth(S_->inputs[i]);
    for (int i = 0; i < S_->numOutputPorts; ++i) fixWidth(S_->outputs[i]);

    // Frames: the source is sample-based.
    for (int i = 0; i < S_->numInputPorts; ++i) {
        if (ssGetInputPortFrameData(S_, i) != SS_FRAME_INHERITED) continue;
        if (S_->methods.setInputPortFrameData) {
            auto f = [this, i] { S_->methods.setInputPortFrameData(S_, i, SS_FRAME_NO); };
            std::string text = "mdlSetInputPortFrameData(port=" + std::to_string(i) + ", frame=0)";
            if (auto e = block_.call("mdlSetInputPortFrameData", text, f)) return e;
        }
        // Read again after the call, because the block's method may have set the port or left it
        // as it was.
        if (ssGetInputPortFrameData(S_, i) == SS_FRAME_INHERITED)
            ssSetInputPortFrameData(S_, i, SS_FRAME_NO);
    }
    for (int i = 0; i < S_->numOutputPorts; ++i) {
        if (ssGetOutputPortFrameData(S_, i) == SS_FRAME_INHERITED)
            ssSetOutputPortFrameData(S_, i, SS_FRAME_NO);
    }

    // Data types: inherited inputs take the source's type, inherited outputs the logger's.
    auto inherited = [](int id) { return id == SS_DYNAMICALLY_TYPED || id == SS_INVALID_DTYPE_ID; };
    const int source = options_.sourceDataType;
    for (int i = 0; i < S_->numInputPorts; ++i) {
        // A port without a method to ask stays open for the default steps below.
        if (!inherited(S_->inputs[i].dataTypeId) || !S_->methods.setInputPortDataType) continue;
        auto f = [this, i, source] { S_->methods.setInputPortDataType(S_, i, source); };
        std::string text = "mdlSetInputPortDataType(port=" + std::to_string(i) +
                           ", id=" + std::to_string(source) + ")";
        if (auto e = block_.call("mdlSetInputPortDataType", text, f)) return e;
    }
    // Outputs are offered the same source type as the inputs. The test is made afresh here, since
    // an input's method may already have set an output's type.
    for (int i = 0; i < S_->numOutputPorts; ++i) {
        if (!inherited(S_->outputs[i].dataTypeId) || !S_->methods.setOutputPortDataType) continue;
        auto f = [this, i, source] { S_->methods.setOutputPortDataType(S_, i, source); };
        std::string text = "mdlSetOutputPortDataType(port=" + std::to_string(i) +
                           ", id=" + std::to_string(source) + ")";
        if (auto e = block_.call("mdlSetOutputPortDataType", text, f)) return e;
    }
    bool anyInherited = false;
    for (int i = 0; i < S_->numInputPorts; ++i) anyInherited |= inherited(S_->inputs[i].dataTypeId);
    for (int i = 0; i < S_->numOutputPorts; ++i)
        anyInherited |= inherited(S_->outputs[i].dataTypeId);
    // One call covers all ports, and it is made only if at least one is still open after the calls
    // above.
    if (anyInherited && S_->methods.setDefaultPortDataTypes) {
        auto f = [this] { S_->methods.setDefaultPortDataTypes(S_); };
        if (auto e = block_.call("mdlSetDefaultPortDataTypes", "mdlSetDefaultPortDataTypes()", f))
            return e;
    }
    // Whatever is still open becomes double, the simulator's default.
    for (int i = 0; i < S_->numInputPorts; ++i) {
        if (inherited(S_->inputs[i].dataTypeId)) S_->inputs[i].dataTypeId = SS_DOUBLE;
    }
    for (int i = 0; i < S_->numOutputPorts; ++i) {
        if (inherited(S_->outputs[i].dataTypeId)) S_->outputs[i].dataTypeId = SS_DOUBLE;
    }
    return std::nullopt;
}

// Builds a table of (period, offset) pairs, either from the ports or from the block's own list,
// then checks each pair against the step and stores it twice: in seconds in the SimStruct for the
// block, and in steps in rates_ for the loop. Both share one index, which sampleHits and
// sampleTimeTaskIds use too.
std::optional<SimFailure> Simulation::setUpSampleTimes() {
    const double step = options_.stepSize;
    const bool portBased = S_->numSampleTimes == -1;
    int declared = portBased ? S_->numInputPorts + S_->numOutputPorts : S_->numSampleTimes;
    // Room must exist before mdlInitializeSampleTimes fills it in; at least one entry is kept even
    // when none is declared.
    block_.allocateSampleTimes(std::max(declared, 1));
    if (S_->methods.initializeSampleTimes) {
        auto f = [this] { S_->methods.initializeSampleTimes(S_); };
        if (auto e = block_.call("mdlInitializeSampleTimes", "mdlInitializeSampleTimes()", f))
            return e;
    } else if (!portBased && S_->numSampleTimes > 0) {
        // Port-based blocks may do without the method, because their rates are read from the
        // ports.
        return hostFailure("S-function '" + std::string(S_->sfcnName) +
                           "' declares sample times but has no mdlInitializeSampleTimes");
    }

    std::vector<std::pair<double, double>> table;  // (period, offset) per sample time
    if (portBased) {
        // Inherited port rates take the source's rate, the model's step.
        for (int i = 0; i < S_->numInputPorts; ++i) {
            if (S_->inputs[i].sampleTime != SS_INHERITED_SAMPLE_TIME) continue;
            if (S_->methods.setInputPortSampleTime) {
                auto f = [this, i, step] { S_->methods.setInputPortSampleTime(S_, i, step, 0.0); };
                std::string text = "mdlSetInputPortSampleTime(port=" + std::to_string(i) +
                                   ", period=" + numberText(step) + ", offset=0)";
                if (auto e = block_.call("mdlSetInputPortSampleTime", text, f)) return e;
            }
            // Covers both a block without the method and a method that left the port inherited.
            if (S_->inputs[i].sampleTime == SS_INHERITED_SAMPLE_TIME) {
                S_->inputs[i].sampleTime = step;
                S_->inputs[i].offsetTime = 0.0;
            }
        }
        for (int i = 0; i < S_->numOutputPorts; ++i) {
            if (S_->outputs[i].sampleTime != SS_INHERITED_SAMPLE_TIME) continue;
            if (S_->methods.setOutputPortSampleTime) {
                auto f = [this, i, step] { S_->methods.setOutputPortSampleTime(S_, i, step, 0.0); };
                std::string text = "mdlSetOutputPortSampleTime(port=" + std::to_string(i) +
                                   ", period=" + numberText(step) + ", offset=0)";
                if (auto e = block_.call("mdlSetOutputPortSampleTime", text, f)) return e;
            }
            if (S_->outputs[i].sampleTime == SS_INHERITED_SAMPLE_TIME) {
                S_->outputs[i].sampleTime = step;
                S_->outputs[i].offsetTime = 0.0;
            }
        }
        // Ports with exactly the same period and offset share one sample time. Pairs (0.001, 0),
        // (0.002, 0), (0.001, 0) get the indexes 0, 1, 0 and a table of two entries.
        auto indexOf = [&table](double period, double offset) {
            for (size_t j = 0; j < table.size(); ++j) {
                if (table[j].first == period && table[j].second == offset)
                    return static_cast<int>(j);
            }
            table.emplace_back(period, offset);
            return static_cast<int>(table.size() - 1);
        };
        for (int i = 0; i < S_->numInputPorts; ++i) {
            S_->inputs[i].sampleTimeIndex =
                indexOf(S_->inputs[i].sampleTime, S_->inputs[i].offsetTime);
        }
        for (int i = 0; i < S_->numOutputPorts; ++i) {
            S_->outputs[i].sampleTimeIndex =
                indexOf(S_->outputs[i].sampleTime, S_->outputs[i].offsetTime);
        }
        // Reached by a block with no ports at all, which then runs at every step.
        if (table.empty()) table.emplace_back(step, 0.0);
    } else {
        int n = std::max(S_->numSampleTimes, 1);
        for (int i = 0; i < n; ++i) {
            double period = S_->sampleTimes[i];
            double offset = S_->offsetTimes[i];
            // An inherited period takes the model's step, and any offset given with it is dropped.
            if (period == SS_INHERITED_SAMPLE_TIME) {
                period = step;
                offset = 0.0;
            }
            table.emplace_back(period, offset);
        }
        // With several block-based sample times a port belongs to no single one, which -1 marks.
        for (int i = 0; i < S_->numInputPorts; ++i) S_->inputs[i].sampleTimeIndex = n == 1 ? 0 : -1;
        for (int i = 0; i < S_->numOutputPorts; ++i)
            S_->outputs[i].sampleTimeIndex = n == 1 ? 0 : -1;
    }

    // The port-based table can be shorter than the number of ports allocated for above. The values
    // are held in the local table, so they can be written back after this call.
    block_.allocateSampleTimes(static_cast<int>(table.size()));
    rates_.clear();
    for (size_t i = 0; i < table.size(); ++i) {
        auto [period, offset] = table[i];
        auto p = wholeSteps(period, step);
        auto o = wholeSteps(offset, step);
        // Tested first, since a zero period would otherwise be reported as not being a whole
        // multiple of the step.
        if (period == 0.0) {
            misfit_ = "sample time " + std::to_string(i) +
                      " is continuous (period 0); qsim runs fixed-step discrete only";
        } else if (!p || *p < 1) {
            misfit_ = "sample time " + std::to_string(i) + " has period " + numberText(period) +
                      ", which is not a whole multiple of the step " + numberText(step);
        } else if (!o || *o < 0 || *o >= *p) {
            misfit_ = "sample time " + std::to_string(i) + " has offset " + numberText(offset) +
                      ", which is not a whole number of steps of " + numberText(step) +
                      " within its period";
        }
        if (misfit_) return hostFailure(*misfit_);
        // With step 0.001, period 0.005 and offset 0.002 the SimStruct gets those seconds and
        // rates_ gets {5, 2}, which hits at steps 2, 7, 12 and so on.
        S_->sampleTimes[i] = period;
        S_->offsetTimes[i] = offset;
        rates_.push_back(Rate{*p, *o});
    }
    // Task ids: the fastest rate is task 0.
    std::vector<size_t> order(rates_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so that rates with equal periods keep their table order and the task ids are the
    // same on each run.
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return rates_[a].period < rates_[b].period; });
    // order lists sample times by rank, while the block needs the rank of each sample time, so the
    // mapping is inverted: periods of 10, 2 and 5 steps get task ids 2, 0 and 1.
    for (size_t rank = 0; rank < order.size(); ++rank) {
        S_->sampleTimeTaskIds[order[rank]] = static_cast<int>(rank);
    }
    return std::nullopt;
}

std::optional<SimFailure> Simulation::setUpTiming() {
    // A new attempt must not show the misfit of an earlier one.
    misfit_.reset();
    if (!S_->methods.initializeSizes) return hostFailure("the block is not registered");
    // A negative expected count means no check.
    if (S_->numSFcnParams >= 0 && S_->numSFcnParams != S_->sfcnParamsCount) {
        return hostFailure("S-function '" + std::string(S_->sfcnName) + "' expects " +
                           std::to_string(S_->numSFcnParams) +
                           " dialog parameters, but the block "
                           "has " +
                           std::to_string(S_->sfcnParamsCount));
    }
    const auto steps = countSteps(options_);
    if (!steps.ok()) return hostFailure(steps.error());
    totalSteps_ = steps.value();
    // Step size and start time are put in place before any of the port and sample time methods is
    // called.
    block_.modelInfo().fixedStepSize = options_.stepSize;
    block_.modelInfo().t = options_.startTime;
    if (auto e = propagatePorts()) return e;
    if (auto e = setUpSampleTimes()) return e;
    // Set only on success, so setUp repeats the timing after a failed attempt and skips it after a
    // good one.
    timingSetUp_ = true;
    return std::nullopt;
}

bool Simulation::hasHitAt(int64_t k) const {
    return std::any_of(rates_.begin(), rates_.end(), [k](const Rate &r) { return r.hitsAt(k); });
}

std::optional<SimFailure> Simulation::setUp() {
    // Set before anything can fail, so that finish() still calls the block's termination methods
    // after a set-up that stopped halfway.
    setUpCalled_ = true;
    if (!timingSetUp_) {
        if (auto e = setUpTiming()) return e;
    }
    if (S_->methods.setWorkWidths) {
        auto f = [this] { S_->methods.setWorkWidths(S_); };
        if (auto e = block_.call("mdlSetWorkWidths", "mdlSetWorkWidths()", f)) return e;
    }
    auto drivable = [](int id) { return id == SS_SINGLE || id == SS_DOUBLE; };
    // Only port 0 is checked on each side because run() touches no other. It accesses the signal
    // memory as float or double, so another type must be refused here.
    if (S_->numInputPorts > 0 && !drivable(S_->inputs[0].dataTypeId)) {
        return hostFailure("input port 0 has data type " +
                           DataTypes::name(S_->inputs[0].dataTypeId) +
                           "; qsim drives single or double signals only");
    }
    if (S_->numOutputPorts > 0 && !drivable(S_->outputs[0].dataTypeId)) {
        return hostFailure("output port 0 has data type " +
                           DataTypes::name(S_->outputs[0].dataTypeId) +
                           "; qsim logs single or double signals only");
    }
    // Comes after mdlSetWorkWidths, where a block declares its work vector sizes, and before
    // mdlStart, where it may first use them.
    if (auto e = block_.allocateRunTimeStorage()) return hostFailure(*e);

    struct Step {
        const char *name;
        void (*method)(SimStruct *);
    };
    const Step steps[] = {{"mdlSetupRuntimeResources", S_->methods.setupRuntimeResources},
                          {"mdlStart", S_->methods.start},
                          {"mdlInitializeConditions", S_->methods.initializeConditions},
                          {"systemInitialize", S_->methods.systemInitialize}};
    // The table order is the call order. A method the block lacks is skipped, and the first
    // failure ends the set-up.
    for (const Step &s : steps) {
        if (!s.method) continue;
        auto f = [this, &s] { s.method(S_); };
        if (auto e = block_.call(s.name, std::string(s.name) + "()", f)) return e;
    }
    int tid = 0;
    // Searching after step -1 lets step 0 itself be the first hit.
    S_->tNext = timeOfStep(nextHitStep(-1, tid));
    S_->tNextTid = tid;
    firstStep_ = 0;
    return std::nullopt;
}

void Simulation::setSampleHits(int64_t k) {
    // Indexed by sample time, not by task id.
    for (size_t i = 0; i < rates_.size(); ++i) S_->sampleHits[i] = rates_[i].hitsAt(k);
}

// The first step after k with a hit, and the task id of the fastest rate hit there.
int64_t Simulation::nextHitStep(int64_t k, int &tid) const {
    int64_t best = INT64_MAX;
    tid = 0;
    for (size_t i = 0; i < rates_.size(); ++i) {
        const Rate &r = rates_[i];
        int64_t from = k + 1;
        int64_t next;
        if (from <= r.offset) {
            next = r.offset;
        } else {
            // Rounds the division up to reach the first hit at or after from. With offset 2 and
            // period 5, k = 7 gives from = 8, n = (8 - 2 + 4) / 5 = 2 and next = 12; k = 6 gives n
            // = 1 and next = 7.
            int64_t n = (from - r.offset + r.period - 1) / r.period;
            next = r.offset + n * r.period;
        }
        int t = S_->sampleTimeTaskIds[i];
        // When several rates hit at the same step the lowest task id wins, which is the fastest
        // rate.
        if (next < best || (next == best && t < tid)) {
            best = next;
            tid = t;
        }
    }
    // Without any rates the next step is the answer.
    return best == INT64_MAX ? k + 1 : best;
}

Expected<int64_t, SimFailure> Simulation::resumeStep(double tNext, int tid,
                                                     const std::string &whose) {
    // A time off this run's grid or past its end is the user's choice of run for the state (a
    // usage error for the caller), not a fault of the block.
    auto k = wholeSteps(tNext - options_.startTime, options_.stepSize);
    // With start 1 and step 0.5 a next hit at 2.5 is step 3. A time before the start gives a
    // negative number and is refused like one off the grid.
    if (!k || *k < 0) {
        stateMisfit_ = whose + " next hit time " + numberText(tNext) +
                       " is not a step of this run (start " + numberText(options_.startTime) +
                       ", step " + numberText(options_.stepSize) + ")";
        return *hostFailure("cannot restore the sim-state: " + *stateMisfit_);
    }
    // Valid steps are 0 to totalSteps_ - 1. A state saved at the end of a run has its next hit
    // past that run, so it can resume only in one with a later stop time.
    if (*k >= totalSteps_) {
        stateMisfit_ = whose + " next hit time " + numberText(tNext) +
                       " lies after the stop time " + numberText(options_.stopTime);
        return *hostFailure("cannot restore the sim-state: " + *stateMisfit_);
    }
    // Leaves stateMisfit_ unset, because a wrong task id is not a matter of the run's start, stop
    // or step.
    if (tid < 0 || static_cast<size_t>(tid) >= rates_.size()) {
        return *hostFailure("cannot restore the sim-state: " + whose + " task id " +
                            std::to_string(tid) + " is not a task of this block (it has " +
                            std::to_string(rates_.size()) + ")");
    }
    return *k;
}

std::optional<SimFailure> Simulation::restoreState(const mxArray *state) {
    if (!setUpCalled_) return hostFailure("restoreState before setUp");
    // Must come before the reads below, which take the next hit out of the state.
    if (auto why = checkSimState(state))
        return hostFailure("cannot restore the sim-state: " + *why);
    const double tNext = simStateTNext(state);
    const int tid = simStateTNextTid(state);
    auto k = resumeStep(tNext, tid, "its");
    if (!k.ok()) return k.error();
    if (!S_->methods.setSimState) {
        // Without a method of its own the block gets only its timing back.
        S_->tNext = tNext;
        S_->tNextTid = tid;
        firstStep_ = k.value();
        return std::nullopt;
    }
    auto f = [this, state] { S_->methods.setSimState(S_, state); };
    // The step found above is not used on this path: the block may set a different next hit, so
    // its tNext and tNextTid are checked afresh before firstStep_ changes.
    if (auto e = block_.call("mdlSetSimState", "mdlSetSimState(state)", f)) return e;
    // The block restores its own timing: the run resumes where the block says its next hit is.
    auto restored = resumeStep(S_->tNext, S_->tNextTid, "the block restored its");
    if (!restored.ok()) return restored.error();
    firstStep_ = restored.value();
    return std::nullopt;
}

Expected<ArrayPtr, SimFailure> Simulation::saveState() {
    // In all other cases the state holds just the next hit time and its task, which restoreState
    // reads back. run() updates both after each completed step, so the state points at work not
    // yet done.
    if (S_->methods.getSimState && ssGetSimStateCompliance(S_) == 3) {
        mxArray *result = nullptr;
        auto f = [this, &result] { result = S_->methods.getSimState(S_); };
        if (auto e = block_.call("mdlGetSimState", "mdlGetSimState()", f, &result)) return *e;
        // Takes hold of the array before the check, so the failure path below does not have to
        // release it.
        ArrayPtr state(result);
        if (auto why = checkSimState(state.get()))
            return *hostFailure("mdlGetSimState answered a malformed sim-state: " + *why);
        return state;
    }
    return makeTimingSimState(S_->tNext, S_->tNextTid);
}

namespace {

// A recorded input held at zero order, and a log of every output.
class SignalIo : public StepIo {
public:
    // Keeps references to the caller's signal and log, both of which must outlive the run.
    SignalIo(const InputSignal &input, OutputLog &log, double stepSize)
        : input_(input), held_(input, stepSize), log_(log) {}

    void outputType(int dataTypeId) override { log_.dataTypeId = dataTypeId; }

    bool input(int64_t k, double t, float &single, double &value) override {
        // Keeps the precondition of HeldInput, which needs at least one sample.
        if (input_.value.empty()) return false;
        const size_t idx = held_.sampleAt(k, t);
        // One index serves both forms, so the two arrays must run in parallel.
        single = input_.single[idx];
        value = input_.value[idx];
        return true;
    }

    std::optional<std::string> output(int64_t, double t, double value) override {
        // Time and value are appended together, which keeps both logs the same length.
        log_.time.push_back(t);
        log_.value.push_back(value);
        return std::nullopt;
    }

private:
    const InputSignal &input_;
    HeldInput held_;
    OutputLog &log_;
};

}  // namespace

std::optional<SimFailure> Simulation::run(const InputSignal &input, OutputLog &log) {
    SignalIo io(input, log, options_.stepSize);
    return run(io);
}

// Each step goes in a fixed order: time and hits, input, all outputs, logging, all updates, next
// hit. A failure returns at once and leaves the termination methods to finish().
std::optional<SimFailure> Simulation::run(StepIo &io) {
    if (!setUpCalled_) return hostFailure("run before setUp");
    SsPortInfo *in = S_->numInputPorts > 0 ? &S_->inputs[0] : nullptr;
    SsPortInfo *out = S_->numOutputPorts > 0 ? &S_->outputs[0] : nullptr;
    if (out) io.outputType(out->dataTypeId);
    const trace::RunTimeScope runTimeInTrace;
    std::vector<size_t> hitOrder(rates_.size());
    for (size_t i = 0; i < hitOrder.size(); ++i) hitOrder[i] = i;
    // Faster tasks run first within a step. Task ids are distinct, so the sort has no ties to keep
    // in order.
    std::sort(hitOrder.begin(), hitOrder.end(), [this](size_t a, size_t b) {
        return S_->sampleTimeTaskIds[a] < S_->sampleTimeTaskIds[b];
    });
    // The trace texts of each sample time's calls, made once for the whole run.
    std::vector<std::string> outputsText(rates_.size()), updateText(rates_.size());
    for (size_t i = 0; i < rates_.size(); ++i) {
        const std::string tid = std::to_string(S_->sampleTimeTaskIds[i]);
        outputsText[i] = "mdlOutputs(tid=" + tid + ")";
        updateText[i] = "mdlUpdate(tid=" + tid + ")";
    }
    for (int64_t k = firstStep_; k < totalSteps_; ++k) {
        // Checked only between steps, so an interrupt never cuts one short: tNext and stepsRun_
        // still describe the last completed step.
        if (interruptRequested()) {
            const int sig = interruptSignal();
            return hostFailure("interrupted" +
                               (sig ? " by signal " + std::to_string(sig) : std::string()) +
                               " at t=" + numberText(timeOfStep(k)));
        }
        const double t = timeOfStep(k);
        block_.modelInfo().t = t;
        if (trace::enabled()) trace::setRunTime(t);
        setSampleHits(k);
        float single = 0.0f;
        double value = 0.0;
        if (in && io.input(k, t, single, value)) {
            // Every element of the port gets the same sample. When io has no input the signal
            // memory is left as it is.
            for (int e = 0; e < in->width; ++e) {
                if (in->dataTypeId == SS_SINGLE)
                    static_cast<float *>(in->signal)[e] = single;
                else
                    static_cast<double *>(in->signal)[e] = value;
            }
        }
        // All outputs of the step run before any update, so each rate computes its output from the
        // state as it stood before this step's updates.
        for (size_t i : hitOrder) {
            if (!S_->sampleHits[i] || !S_->methods.outputs) continue;
            int tid = S_->sampleTimeTaskIds[i];
            auto f = [this, tid] { S_->methods.outputs(S_, tid); };
            if (auto e = block_.call("mdlOutputs", outputsText[i], f)) return e;
        }
        if (out) {
            // Takes element 0 at every step, also at steps where no rate hits; the signal then
            // still holds what the block last wrote.
            double v = out->dataTypeId == SS_SINGLE
                           ? static_cast<double>(static_cast<float *>(out->signal)[0])
                           : static_cast<double *>(out->signal)[0];
            if (auto e = io.output(k, t, v)) return hostFailure(*e);
        }
        for (size_t i : hitOrder) {
            if (!S_->sampleHits[i] || !S_->methods.update) continue;
            int tid = S_->sampleTimeTaskIds[i];
            auto f = [this, tid] { S_->methods.update(S_, tid); };
            if (auto e = block_.call("mdlUpdate", updateText[i], f)) return e;
        }
        // Reached only when the whole step succeeded, so a failed step neither moves the next hit
        // nor counts in stepsRun_.
        int tid = 0;
        S_->tNext = timeOfStep(nextHitStep(k, tid));
        S_->tNextTid = tid;
        ++stepsRun_;
    }
    return std::nullopt;
}

std::optional<SimFailure> Simulation::finish() {
    // Without setUp there is nothing to terminate, and after a first call the work is done; both
    // cases count as success.
    if (!setUpCalled_ || finished_) return std::nullopt;
    // Set before the calls, so a failure in them does not lead to a second round from the
    // destructor.
    finished_ = true;
    S_->errorStatus = nullptr;  // the failure that stopped the run has been reported already
    std::optional<SimFailure> first;
    if (S_->methods.terminate) {
        auto f = [this] { S_->methods.terminate(S_); };
        first = block_.call("mdlTerminate", "mdlTerminate()", f);
        // Cleared again so that an error from mdlTerminate is not taken for one of the cleanup
        // that follows.
        S_->errorStatus = nullptr;
    }
    if (S_->methods.cleanupRuntimeResources) {
        auto f = [this] { S_->methods.cleanupRuntimeResources(S_); };
        std::optional<SimFailure> e =
            block_.call("mdlCleanupRuntimeResources", "mdlCleanupRuntimeResources()", f);
        // Cleanup runs even if mdlTerminate failed; when both fail, the earlier failure is the one
        // returned.
        if (!first) first = e;
    }
    return first;
}

}  // namespace qsim
