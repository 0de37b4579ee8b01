/*
 * Runs qsim as a child process and carries values to and from it as CSV text without losing a bit.
 * A test writes its stimulus with writeInput, names that file in runQsim's arguments, then reads
 * the result with readOutputBits. The target lists feed parameterized suites, and program paths
 * are built from the folder that holds qsim. Names given to targetBuild and faultProgram must be
 * ones findTarget knows, because its result is dereferenced directly.
 */
#include "pil_test_support.h"

#include "host/xil/pil_targets.h"
#include "test_name.h"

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
        // Empty entries are dropped, so "a,,b" gives a and b, and an empty list gives no names.
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::vector<std::string> hostAndBuiltTargets() {
    std::vector<std::string> targets = {"host"};
    for (const std::string &t : builtTargets()) targets.push_back(t);
    return targets;
}

std::string targetTestName(const ::testing::TestParamInfo<std::string> &info) {
    return testNameOf(info.param);
}

void writeInput(const std::string &path, const std::vector<float> &values) {
    std::ofstream out(path);
    out << "u\n";
    for (float v : values) {
        if (std::isnan(v)) {
            // The payload below the quiet bit as qsim writes and reads it: "nan(0x12345)".
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            // Keeps the low 22 bits of the mantissa: 0x7FC12345 gives 0x12345, while a plain
            // 0x7FC00000 gives 0 and is written without parentheses.
            const std::uint32_t payload = bits & 0x3FFFFFu;
            out << (std::signbit(v) ? "-nan" : "nan");
            if (payload != 0) out << "(0x" << std::hex << payload << std::dec << ")";
            out << "\n";
        } else if (std::isinf(v))
            out << (v < 0 ? "-inf" : "inf") << "\n";
        else {
            char text[64];
            // Nine significant digits are enough for any float to read back as the same bits; 0.1f
            // becomes 0.100000001.
            std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));
            out << text << "\n";
        }
    }
}

std::vector<uint32_t> readOutputBits(const std::string &path) {
    std::ifstream in(path);
    std::string line;
    std::vector<uint32_t> bits;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // Takes what follows the first comma, so "0.001,0.5" gives "0.5". Without a comma, npos +
        // 1 wraps to 0 and the whole line is the value.
        const std::string value = line.substr(line.find(',') + 1);
        bits.push_back(qsim::testing::bitsOfText(value));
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
    // A native target has no folder of its own under targets/; its fault program lies beside qsim.
    if (info->kind == qsim::xil::TargetKind::Native) return binaryDir() + "/pil_host_fault_program";
    return targetBuild(target, "Quillet_fault");
}

}  // namespace pil_test
