#include "pil_test_support.h"

#include "host/xil/pil_targets.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pil_test {

std::vector<std::string> builtTargets() {
    std::vector<std::string> names;
    std::stringstream list(QUILLET_PIL_BUILT_TARGETS);
    std::string name;
    while (std::getline(list, name, ',')) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void writeInput(const std::string &path, const std::vector<float> &values) {
    std::ofstream out(path);
    out << "u\n";
    for (float v : values) {
        if (std::isnan(v))
            out << (std::signbit(v) ? "-nan" : "nan") << "\n";
        else if (std::isinf(v))
            out << (v < 0 ? "-inf" : "inf") << "\n";
        else {
            char text[64];
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
            out << text << "\n";
        }
    }
}

// "nan", "-nan", "nan(0x1)", ... as qsim writes NaNs: the quiet bit is implied.
static bool parseNan(const std::string &text, uint32_t &bits) {
    const bool negative = text.rfind("-nan", 0) == 0;
    if (!negative && text.rfind("nan", 0) != 0) return false;
    uint32_t payload = 0;
    const size_t open = text.find("(0x");
    if (open != std::string::npos)
        payload = static_cast<uint32_t>(std::strtoul(text.c_str() + open + 3, nullptr, 16));
    bits = (negative ? 0x80000000u : 0u) | 0x7fc00000u | payload;
    return true;
}

std::vector<uint32_t> readOutputBits(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::vector<uint32_t> bits;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        const std::string value = line.substr(line.find(',') + 1);
        uint32_t b = 0;
        if (!parseNan(value, b)) b = bitsOf(std::strtof(value.c_str(), nullptr));
        bits.push_back(b);
    }
    return bits;
}

qsim::testing::ProcessResult runQsim(const std::vector<std::string> &args,
                                     const std::vector<std::string> &env) {
    return qsim::testing::runProcess(QSIM_TEST_QSIM, args, env, 180);
}

std::string binaryDir() { return std::filesystem::path(QSIM_TEST_QSIM).parent_path().string(); }

std::string targetBuild(const std::string &target, const std::string &base) {
    const auto *info = qsim::xil::findTarget(target);
    return binaryDir() + "/targets/" + target + "/" + qsim::xil::targetProgramName(*info, base);
}

std::string faultProgram(const std::string &target) {
    const auto *info = qsim::xil::findTarget(target);
    if (info->kind == qsim::xil::TargetKind::Native) return binaryDir() + "/pil_host_fault_program";
    return targetBuild(target, "Quillet_fault");
}

}  // namespace pil_test
