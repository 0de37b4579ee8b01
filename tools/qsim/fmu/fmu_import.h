/* qsim's FMU importer: opens an FMU as an outside tool would (the zip unpacked into a private
 * folder, modelDescription.xml read with a real XML parser, the variables found by name, the
 * platform's binary loaded) and runs its instances through the standard's calls, Co-Simulation
 * or Model Exchange, FMI 3.0 (Float32) or FMI 2.0 (Real). A damaged or hostile FMU is refused
 * with what is wrong, and nothing of it is left behind. */
#ifndef QUILLET_TOOLS_QSIM_FMU_IMPORT_H
#define QUILLET_TOOLS_QSIM_FMU_IMPORT_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/expected.h"

namespace qsim::tool::fmu {

struct ImportOptions {
    std::string path;              // the .fmu file
    std::string input = "u";       // the input variable's name
    std::string output = "y";      // the output variable's name
    std::string interface = "cs";  // cs (Co-Simulation) or me (Model Exchange)
};

struct Variable {
    std::string name;
    uint32_t valueReference = 0;
    std::string causality;
    std::string type;  // the element: Float32, Float64, Real, Integer, ...
};

// What qsim reads from modelDescription.xml.
struct Description {
    int fmiMajor = 0;        // 3 or 2
    std::string fmiVersion;  // as written
    std::string modelName;
    std::string token;                    // instantiationToken (3) or guid (2)
    std::string coSimulationIdentifier;   // empty: no Co-Simulation
    std::string modelExchangeIdentifier;  // empty: no Model Exchange
    std::vector<Variable> variables;
};

// modelDescription.xml's content parsed, or why it cannot be.
Expected<Description, std::string> parseDescription(const std::string &xml);

// The FMI platform folder of this machine's binaries: "x86_64-linux" (3), "linux64" (2).
std::string hostPlatform(int fmiMajor);

// An FMU unpacked into a private folder (removed again with the object).
class Archive {
public:
    static Expected<std::unique_ptr<Archive>, std::string> unpack(const std::string &fmuPath);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;
    const std::filesystem::path &root() const { return root_; }

private:
    explicit Archive(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

class Unit;

// One running instance of a unit.
class Instance {
public:
    virtual ~Instance() = default;
    // Instantiates (name), initializes at startTime and enters the mode where steps are made.
    virtual std::optional<std::string> start(double startTime, double stopTime) = 0;
    // Sets the input to u at time t, answers the output in y.
    virtual std::optional<std::string> evaluate(double t, float u, float &y) = 0;
    // Advances from t by h (Co-Simulation's step; Model Exchange's completed integrator step).
    virtual std::optional<std::string> advance(double t, double h) = 0;
    // Terminates and frees the instance (also done by the destructor, silently).
    virtual std::optional<std::string> finish() = 0;
};

// An opened FMU: unpacked, described, its binary loaded and its functions resolved.
class Unit {
public:
    static Expected<std::unique_ptr<Unit>, std::string> open(const ImportOptions &options);
    ~Unit();
    const Description &description() const { return description_; }
    const ImportOptions &options() const { return options_; }
    // A new, independent instance; name is its instance name.
    std::unique_ptr<Instance> instantiate(const std::string &name) const;
    // "FMU, FMI 3.0, Co-Simulation, instantiation token {...}" for the report's provenance.
    std::string provenance() const;

    struct Functions;  // the resolved entry points (fmu_import.cpp)

private:
    Unit() = default;
    ImportOptions options_;
    Description description_;
    std::unique_ptr<Archive> archive_;
    void *handle_ = nullptr;
    uint32_t inputRef_ = 0, outputRef_ = 0;
    std::unique_ptr<Functions> functions_;
};

}  // namespace qsim::tool::fmu

#endif
