/* Opening an FMU and running its instances through the standard's calls. */
#include "fmu_import.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dlfcn.h>

#include "fmi2_functions.h"
#include "fmi3_functions.h"
#include "fmu_values.h"
#include "log.h"

namespace qsim::tool::fmu {

// Loads an FMU's shared library and drives instances of its model through FMI 2.0 or 3.0.
// Unit::open unpacks the archive, parses the description, checks the chosen input and output
// variables, loads the binary and looks up the functions that the version and interface need.
// Unit::instantiate then wraps that function table in an Instance3 or Instance2. Their common base
// InstanceCore fixes the order of calls: start first, then evaluate and advance, and finish at the
// end. Instances borrow the Unit's function table, so the Unit has to outlive them.
#define FMU_FUNCTION(name) decltype(&::name) name = nullptr;
// One pointer for each FMI function, typed from the standard's headers; the leading :: in the
// macro is needed because the member has the same name as the function. Unit::open fills just
// those for the FMU's version and interface and the others stay null, so an adapter may call
// nothing that open does not resolve for its case.
struct Unit::Functions {
    // FMI 3.0
    FMU_FUNCTION(fmi3InstantiateCoSimulation)
    FMU_FUNCTION(fmi3InstantiateModelExchange)
    FMU_FUNCTION(fmi3FreeInstance)
    FMU_FUNCTION(fmi3EnterInitializationMode)
    FMU_FUNCTION(fmi3ExitInitializationMode)
    FMU_FUNCTION(fmi3UpdateDiscreteStates)
    FMU_FUNCTION(fmi3EnterContinuousTimeMode)
    FMU_FUNCTION(fmi3CompletedIntegratorStep)
    FMU_FUNCTION(fmi3SetTime)
    FMU_FUNCTION(fmi3SetFloat32)
    FMU_FUNCTION(fmi3GetFloat32)
    FMU_FUNCTION(fmi3DoStep)
    FMU_FUNCTION(fmi3Terminate)
    // FMI 2.0
    FMU_FUNCTION(fmi2Instantiate)
    FMU_FUNCTION(fmi2FreeInstance)
    FMU_FUNCTION(fmi2SetupExperiment)
    FMU_FUNCTION(fmi2EnterInitializationMode)
    FMU_FUNCTION(fmi2ExitInitializationMode)
    FMU_FUNCTION(fmi2NewDiscreteStates)
    FMU_FUNCTION(fmi2EnterContinuousTimeMode)
    FMU_FUNCTION(fmi2CompletedIntegratorStep)
    FMU_FUNCTION(fmi2SetTime)
    FMU_FUNCTION(fmi2SetReal)
    FMU_FUNCTION(fmi2GetReal)
    FMU_FUNCTION(fmi2DoStep)
    FMU_FUNCTION(fmi2Terminate)
};
#undef FMU_FUNCTION

namespace {

// 16u << 20 is 16777216 bytes. A description of exactly that size is still read, and the limit
// lies well below the INT_MAX that parseDescription can hand to expat.
constexpr uint64_t kMaxDescriptionBytes = 16u << 20;

// Returns the error text, or nothing on success. The size is tested before reading, so an
// oversized file is never brought into memory, and out is left alone when the size check fails.
std::optional<std::string> readFile(const std::filesystem::path &path, std::string &out) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return "cannot read " + path.filename().string() + ": " + ec.message();
    if (size > kMaxDescriptionBytes) return path.filename().string() + " is larger than 16 MiB";
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return std::nullopt;
}

// The identifier becomes a file name below binaries/, so slashes and dots must not get through:
// Model_1 passes, while 1Model and ../x are refused. The ranges are spelled out so that the locale
// has no say.
bool isIdentifier(const std::string &s) {
    if (s.empty() || s.size() > 255) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// What the instance's callback was last told, for the error that follows it.
struct Messages {
    // Stays until the next message replaces it, so check can quote it after the call has returned.
    std::string last;
    void add(const char *category, const char *message) {
        // A null message or category becomes empty text, since building a std::string from null is
        // undefined.
        const std::string line =
            std::string(message ? message : "") + " [" + (category ? category : "") + "]";
        log::debug("FMU says: " + line);
        last = line;
    }
};

void log3(fmi3InstanceEnvironment env, fmi3Status, fmi3String category, fmi3String message) {
    // env is the address of messages_ that the adapter passed when it instantiated the FMU.
    static_cast<Messages *>(env)->add(category, message);
}

void log2(fmi2ComponentEnvironment env, fmi2String, fmi2Status, fmi2String category,
          fmi2String message, ...) {
    // FMI 2.0 sends a printf format with arguments, so the text is formatted here first. vsnprintf
    // cuts it at 1023 characters and always terminates it.
    char text[1024];
    va_list args;
    va_start(args, message);
    std::vsnprintf(text, sizeof text, message ? message : "", args);
    va_end(args);
    static_cast<Messages *>(env)->add(category, text);
}

using Result = std::optional<std::string>;

// The life of one instance, whatever the FMI version: the order of the calls, Co-Simulation or
// Model Exchange, is here once; the version's adapter makes each call with its own types.
class InstanceCore : public Instance {
public:
    InstanceCore(const Unit::Functions &f, std::string name, std::string token, uint32_t in,
                 uint32_t out, bool cs)
        : f_(f), name_(std::move(name)), token_(std::move(token)), in_(in), out_(out),
          coSimulation_(cs) {}

    Result start(double startTime, double stopTime) final {
        // The refusal quotes the last log message, as a null instance carries no status that could
        // explain it.
        if (!instantiate()) return "the FMU refused to instantiate: " + messages_.last;
        if (auto e = initialize(startTime, stopTime)) return e;
        if (!coSimulation_) {
            // A Model Exchange instance leaves initialization in event mode, and its discrete
            // states must settle before continuous time may begin. The loop allows 100 updates:
            // one that settles on the hundredth passes, one that still asks for more is an error.
            bool again = true;
            for (int i = 0; again && i < 100; ++i)
                if (auto e = updateDiscreteStates(again)) return e;
            if (again) return std::string("the FMU's event iteration did not settle");
            if (auto e = enterContinuousTimeMode()) return e;
        }
        // Set last, so that finish after a failed start frees the instance without calling
        // terminate on it.
        running_ = true;
        return std::nullopt;
    }
    // In Model Exchange the caller owns the time, so it is set before the input and output are
    // exchanged. In Co-Simulation the FMU's time moves in doStep and t is not used here.
    Result evaluate(double t, float u, float &y) final {
        if (!coSimulation_)
            if (auto e = setTime(t)) return e;
        return exchange(u, y);
    }
    // Co-Simulation lets the FMU compute the step from t to t + h. In Model Exchange the FMU is
    // merely told that the step is complete; its time moves with the next evaluate.
    Result advance(double t, double h) final {
        return coSimulation_ ? doStep(t, h) : completedIntegratorStep();
    }
    Result finish() final {
        // Makes a second finish, or one after a refused instantiation, harmless: it returns no
        // error.
        if (!live()) return std::nullopt;
        // The result of terminate is held while the instance is freed, so a failing terminate
        // still releases it.
        Result error = running_ ? terminate() : std::nullopt;
        running_ = false;
        release();
        return error;
    }

protected:
    // The version's calls, each answering what failed (or nothing).
    virtual bool instantiate() = 0;
    // True between a successful instantiate and release.
    virtual bool live() const = 0;
    virtual Result initialize(double startTime, double stopTime) = 0;
    virtual Result updateDiscreteStates(bool &again) = 0;
    virtual Result enterContinuousTimeMode() = 0;
    virtual Result setTime(double t) = 0;
    virtual Result exchange(float u, float &y) = 0;  // sets the input, gets the output
    virtual Result doStep(double t, double h) = 0;
    virtual Result completedIntegratorStep() = 0;
    virtual Result terminate() = 0;
    virtual void release() = 0;  // frees the instance, if any

    // A call's status as what failed: Discard and worse fail the run.
    Result check(const char *call, int status) const {
        // Both FMI versions number OK as 0 and Warning as 1, so one threshold serves both and a
        // warning lets the run go on. Status 3 from fmi3DoStep reads "fmi3DoStep answered status
        // 3", followed by the last message if there is one.
        if (status <= 1) return std::nullopt;
        std::string text = std::string(call) + " answered status " + std::to_string(status);
        if (!messages_.last.empty()) text += ": " + messages_.last;
        return text;
    }

    // Belongs to the Unit. Even the destructors call through it, so it must still be valid when an
    // instance is destroyed.
    const Unit::Functions &f_;
    std::string name_, token_;
    uint32_t in_, out_;
    bool coSimulation_;
    // The FMU holds this member's address as its callback environment, so the object must stay
    // where it is while the FMU instance lives.
    Messages messages_;
    bool running_ = false;
};

// Uses the function's name twice, as the pointer to call and as text for the error.
// CHECK(fmi3Terminate, instance_) becomes check("fmi3Terminate", f_.fmi3Terminate(instance_)). The
// call is finished before check runs, so a message logged during it is included.
#define CHECK(call, ...) check(#call, f_.call(__VA_ARGS__))

class Instance3 final : public InstanceCore {
public:
    using InstanceCore::InstanceCore;
    // Each adapter releases in its own destructor, because a virtual call from the base destructor
    // would no longer reach it. messages_ is in the base and is destroyed later, so the FMU can
    // still log while it is being freed.
    ~Instance3() override { release(); }

private:
    bool instantiate() override {
        // The four false values turn off visibility, logging, event mode and early return. No
        // intermediate variables are requested, which is why the intermediate update callback may
        // be null.
        instance_ = coSimulation_
                        ? f_.fmi3InstantiateCoSimulation(name_.c_str(), token_.c_str(), nullptr,
                                                         false, false, false, false, nullptr, 0,
                                                         &messages_, log3, nullptr)
                        : f_.fmi3InstantiateModelExchange(name_.c_str(), token_.c_str(), nullptr,
                                                          false, false, &messages_, log3);
        return instance_ != nullptr;
    }
    bool live() const override { return instance_ != nullptr; }
    Result initialize(double startTime, double stopTime) override {
        // The first false says that no tolerance is defined, so the 0.0 after it is ignored. The
        // true marks stopTime as defined.
        if (auto e = CHECK(fmi3EnterInitializationMode, instance_, false, 0.0, startTime, true,
                           stopTime))
            return e;
        return CHECK(fmi3ExitInitializationMode, instance_);
    }
    Result updateDiscreteStates(bool &again) override {
        fmi3Boolean more = true, terminate = false, nominals, values, timeDefined;
        fmi3Float64 nextTime;
        auto e = CHECK(fmi3UpdateDiscreteStates, instance_, &more, &terminate, &nominals, &values,
                       &timeDefined, &nextTime);
        again = more;
        return e;
    }
    Result enterContinuousTimeMode() override {
        return CHECK(fmi3EnterContinuousTimeMode, instance_);
    }
    Result setTime(double t) override { return CHECK(fmi3SetTime, instance_, t); }
    Result exchange(float u, float &y) override {
        // The FMI calls take arrays, so each reference is copied into a local whose address serves
        // as an array of one. The two counts of 1 are the number of references and the number of
        // values.
        const fmi3ValueReference in = in_, out = out_;
        if (auto e = CHECK(fmi3SetFloat32, instance_, &in, 1, &u, 1)) return e;
        return CHECK(fmi3GetFloat32, instance_, &out, 1, &y, 1);
    }
    Result doStep(double t, double h) override {
        fmi3Boolean event = false, terminate = false, early = false;
        fmi3Float64 last = 0.0;
        // The true promises that the FMU will not be set back to a state before t. It holds
        // because the function table has no call that restores a state.
        return CHECK(fmi3DoStep, instance_, t, h, true, &event, &terminate, &early, &last);
    }
    Result completedIntegratorStep() override {
        fmi3Boolean event = false, terminate = false;
        return CHECK(fmi3CompletedIntegratorStep, instance_, true, &event, &terminate);
    }
    Result terminate() override { return CHECK(fmi3Terminate, instance_); }
    void release() override {
        if (instance_) f_.fmi3FreeInstance(instance_);
        // Nulling the pointer lets finish and the destructor both call release without freeing
        // twice.
        instance_ = nullptr;
    }

    fmi3Instance instance_ = nullptr;
};

class Instance2 final : public InstanceCore {
public:
    using InstanceCore::InstanceCore;
    ~Instance2() override { release(); }

private:
    bool instantiate() override {
        // In order: logger, allocate, free, step finished and environment. calloc fits because FMI
        // 2.0 expects zeroed memory, and the step finished callback is null because steps are run
        // synchronously.
        callbacks_ = {log2, std::calloc, std::free, nullptr, &messages_};
        component_ =
            f_.fmi2Instantiate(name_.c_str(), coSimulation_ ? fmi2CoSimulation : fmi2ModelExchange,
                               token_.c_str(), nullptr, &callbacks_, fmi2False, fmi2False);
        return component_ != nullptr;
    }
    bool live() const override { return component_ != nullptr; }
    Result initialize(double startTime, double stopTime) override {
        // FMI 2.0 takes the start and stop time in a call of its own, which must come before
        // initialization mode; FMI 3.0 passes them when entering that mode.
        if (auto e = CHECK(fmi2SetupExperiment, component_, fmi2False, 0.0, startTime, fmi2True,
                           stopTime))
            return e;
        if (auto e = CHECK(fmi2EnterInitializationMode, component_)) return e;
        return CHECK(fmi2ExitInitializationMode, component_);
    }
    Result updateDiscreteStates(bool &again) override {
        fmi2EventInfo info{};
        auto e = CHECK(fmi2NewDiscreteStates, component_, &info);
        // start repeats the update for as long as this is true, just as it does with the flag from
        // FMI 3.0.
        again = info.newDiscreteStatesNeeded != fmi2False;
        return e;
    }
    Result enterContinuousTimeMode() override {
        return CHECK(fmi2EnterContinuousTimeMode, component_);
    }
    Result setTime(double t) override { return CHECK(fmi2SetTime, component_, t); }
    Result exchange(float u, float &y) override {
        // Real carries the float exactly, NaN payloads included.
        const fmi2Real in = fmu_float_to_double(u);
        fmi2Real out = 0.0;
        const fmi2ValueReference inRef = in_, outRef = out_;
        if (auto e = CHECK(fmi2SetReal, component_, &inRef, 1, &in)) return e;
        if (auto e = CHECK(fmi2GetReal, component_, &outRef, 1, &out)) return e;
        // Reached only when both calls succeeded, so y keeps its old value after an error.
        y = fmu_double_to_float(out);
        return std::nullopt;
    }
    Result doStep(double t, double h) override {
        return CHECK(fmi2DoStep, component_, t, h, fmi2True);
    }
    Result completedIntegratorStep() override {
        fmi2Boolean event = fmi2False, terminate = fmi2False;
        return CHECK(fmi2CompletedIntegratorStep, component_, fmi2True, &event, &terminate);
    }
    Result terminate() override { return CHECK(fmi2Terminate, component_); }
    void release() override {
        if (component_) f_.fmi2FreeInstance(component_);
        component_ = nullptr;
    }

    fmi2Component component_ = nullptr;
    // The FMU gets a pointer to this struct and may use it until it is freed, so it is a member
    // and not a local of instantiate.
    fmi2CallbackFunctions callbacks_{};
};
#undef CHECK

// Gives the first variable with that name, or null. The pointer leads into d.variables and is
// valid only while that vector is unchanged.
const Variable *findVariable(const Description &d, const std::string &name) {
    for (const Variable &v : d.variables) {
        if (v.name == name) return &v;
    }
    return nullptr;
}

}  // namespace

Expected<std::unique_ptr<Unit>, std::string> Unit::open(const ImportOptions &options) {
    const std::string shown = "FMU '" + log::shown(options.path) + "'";
    if (options.interface != "cs" && options.interface != "me")
        return "--fmu-interface '" + log::shown(options.interface) + "': cs or me";
    auto unpacked = Archive::unpack(options.path);
    if (!unpacked.ok()) return unpacked.error();
    // Created early, so that each error return below lets the destructor undo what has been done,
    // including closing the library.
    std::unique_ptr<Unit> unit(new Unit());
    unit->options_ = options;
    // The unit keeps the archive because the binary is loaded from its unpacked tree.
    unit->archive_ = std::move(unpacked).value();
    const std::filesystem::path root = unit->archive_->root();
    std::string xml;
    if (!std::filesystem::is_regular_file(root / "modelDescription.xml"))
        return shown + ": no modelDescription.xml at its top";
    if (auto e = readFile(root / "modelDescription.xml", xml)) return shown + ": " + *e;
    auto parsed = parseDescription(xml);
    if (!parsed.ok()) return shown + ": " + parsed.error();
    unit->description_ = std::move(parsed).value();
    const Description &d = unit->description_;
    const bool cs = options.interface == "cs";
    const std::string identifier = cs ? d.coSimulationIdentifier : d.modelExchangeIdentifier;
    if (identifier.empty())
        return shown + ": it does not offer " + (cs ? "Co-Simulation" : "Model Exchange") +
               (cs ? " (try --fmu-interface me)" : " (try --fmu-interface cs)");
    if (!isIdentifier(identifier))
        return shown + ": modelIdentifier '" + log::shown(identifier) + "' is not a C name";
    // Values cross the interface as float, which FMI 3.0 calls Float32. FMI 2.0 offers just Real,
    // a double, and Instance2 converts.
    const std::string floatType = d.fmiMajor == 3 ? "Float32" : "Real";
    for (const auto &[option, name, causality, ref] :
         {std::tuple{"--fmu-input", options.input, "input", &unit->inputRef_},
          std::tuple{"--fmu-output", options.output, "output", &unit->outputRef_}}) {
        // Input and output go through the same three checks of name, causality and type before the
        // reference is stored through ref. An input that names a Float64 variable is refused,
        // since exchange calls fmi3SetFloat32 on it.
        const Variable *v = findVariable(d, name);
        if (!v)
            return shown + ": modelDescription.xml names no variable '" + log::shown(name) + "' (" +
                   option + ")";
        if (v->causality != causality)
            return shown + ": variable '" + log::shown(name) + "' has causality " + v->causality +
                   ", not " + causality + " (" + option + ")";
        if (v->type != floatType)
            return shown + ": variable '" + log::shown(name) + "' is a " + v->type + ", not a " +
                   floatType + " (" + option + ")";
        *ref = v->valueReference;
    }
    const std::string platform = hostPlatform(d.fmiMajor);
    const std::filesystem::path binary = root / "binaries" / platform / (identifier + ".so");
    if (!std::filesystem::is_regular_file(binary))
        return shown + ": no binary for this platform (binaries/" + platform + "/" + identifier +
               ".so)";
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run. RTLD_LOCAL
    // keeps the library's symbols out of the global scope, which matters because FMUs export the
    // same function names.
    unit->handle_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!unit->handle_) return shown + ": cannot load its binary: " + dlerror();
    unit->functions_ = std::make_unique<Functions>();
    Functions &f = *unit->functions_;
    std::string missing;
    // Missing names are collected and not reported one at a time, so a single error lists them
    // all, separated by commas.
    auto resolve = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(unit->handle_, name));
        if (!fn) missing += (missing.empty() ? "" : ", ") + std::string(name);
    };
#define RESOLVE(name) resolve(f.name, #name)
    // Looks up just what the chosen interface calls, so a Co-Simulation run does not fail because
    // the binary lacks fmi3SetTime. A new call in an adapter needs its RESOLVE here, or its
    // pointer stays null.
    if (d.fmiMajor == 3) {
        RESOLVE(fmi3FreeInstance);
        RESOLVE(fmi3EnterInitializationMode);
        RESOLVE(fmi3ExitInitializationMode);
        RESOLVE(fmi3SetFloat32);
        RESOLVE(fmi3GetFloat32);
        RESOLVE(fmi3Terminate);
        if (cs) {
            RESOLVE(fmi3InstantiateCoSimulation);
            RESOLVE(fmi3DoStep);
        } else {
            RESOLVE(fmi3InstantiateModelExchange);
            RESOLVE(fmi3UpdateDiscreteStates);
            RESOLVE(fmi3EnterContinuousTimeMode);
            RESOLVE(fmi3CompletedIntegratorStep);
            RESOLVE(fmi3SetTime);
        }
    } else {
        RESOLVE(fmi2Instantiate);
        RESOLVE(fmi2FreeInstance);
        RESOLVE(fmi2SetupExperiment);
        RESOLVE(fmi2EnterInitializationMode);
        RESOLVE(fmi2ExitInitializationMode);
        RESOLVE(fmi2SetReal);
        RESOLVE(fmi2GetReal);
        RESOLVE(fmi2Terminate);
        if (cs) {
            RESOLVE(fmi2DoStep);
        } else {
            RESOLVE(fmi2NewDiscreteStates);
            RESOLVE(fmi2EnterContinuousTimeMode);
            RESOLVE(fmi2CompletedIntegratorStep);
            RESOLVE(fmi2SetTime);
        }
    }
#undef RESOLVE
    if (!missing.empty()) return shown + ": its binary lacks " + missing;
    return unit;
}

Unit::~Unit() {
    // The pointers lead into the library, so the table goes before dlclose. By now the instances
    // must be gone, because their release calls into the library.
    functions_.reset();
    if (handle_) dlclose(handle_);
}

// Makes just the wrapper; the FMU itself is not called until start. Without a 3 the version must
// be 2, as parseDescription refuses the rest.
std::unique_ptr<Instance> Unit::instantiate(const std::string &name) const {
    const bool cs = options_.interface == "cs";
    if (description_.fmiMajor == 3)
        return std::make_unique<Instance3>(*functions_, name, description_.token, inputRef_,
                                           outputRef_, cs);
    return std::make_unique<Instance2>(*functions_, name, description_.token, inputRef_, outputRef_,
                                       cs);
}

// Gives, for example, "FMU (FMI 3.0, Co-Simulation, instantiation token " followed by the token
// and a closing parenthesis; FMI 2.0 says GUID instead.
std::string Unit::provenance() const {
    return "FMU (FMI " + description_.fmiVersion + ", " +
           (options_.interface == "cs" ? "Co-Simulation" : "Model Exchange") + ", " +
           (description_.fmiMajor == 3 ? "instantiation token " : "GUID ") + description_.token +
           ")";
}

}  // namespace qsim::tool::fmu
