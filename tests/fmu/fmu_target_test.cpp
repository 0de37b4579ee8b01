// The FMU's aarch64 binary, run under qemu-user through the small importer cross-built for
// aarch64, gives the host binary's bits on the PIL tests' inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "build_pieces.h"
#include "float_bits.h"
#include "fmu_token.h"
#include "process_runner.h"
#include "telling_inputs.h"
#include "temp_folder.h"

namespace qsim::testing {
namespace {

namespace fs = std::filesystem;

// The PIL tests' fixed input.
std::vector<float> pilInput() { return tellingInputs(); }

// runProcess has no standard input: the importer reads the inputs through a shell redirect.
ProcessResult importer(const std::vector<std::string> &command, const std::string &inputs) {
    std::string line;
    for (const std::string &word : command) line += "'" + word + "' ";
    return runProcess("/bin/sh", {"-c", line + "< '" + inputs + "'"});
}

TEST(FmuTarget, Aarch64BinaryUnderTheEmulatorGivesTheHostsBits) {
    const fs::path dir = fs::path(FMU_TEST_TARGETS_DIR) / "aarch64";
    const fs::path binary = dir / "fmu" / "binaries" / "aarch64-linux" / "Quillet.so";
    const fs::path targetImporter = dir / "fmi3_step_importer";
    const char *sysroot = "/usr/aarch64-linux-gnu";
    if (!fs::exists(binary) || !fs::exists(targetImporter) || !fs::exists(sysroot))
        SKIP_OR_FAIL_IN_CI(
            "the aarch64 cross build (gcc-aarch64-linux-gnu, libc6-dev-arm64-cross)");
    if (std::system("command -v qemu-aarch64 >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_IN_CI("qemu-aarch64 (package qemu-user)");
    TempFolder tmp;
    const std::string inputs = tmp.file("u.txt");
    {
        std::ofstream out(inputs);
        char text[16];
        for (float u : pilInput()) {
            std::snprintf(text, sizeof text, "%08x\n", bitsOf(u));
            out << text;
        }
    }
    const ProcessResult host =
        importer({FMU_TEST_HOST_IMPORTER, FMU_TEST_HOST_BINARY, QUILLET_FMU_TOKEN}, inputs);
    ASSERT_EQ(host.exitCode, 0) << host.err;
    const ProcessResult target = importer({"qemu-aarch64", "-L", sysroot, targetImporter.string(),
                                           binary.string(), QUILLET_FMU_TOKEN},
                                          inputs);
    ASSERT_EQ(target.exitCode, 0) << target.err;
    const size_t lines = static_cast<size_t>(std::count(host.out.begin(), host.out.end(), '\n'));
    EXPECT_EQ(lines, pilInput().size());
    // Where the model makes a NaN itself (u = +-inf, large |u|), each processor gives its own
    // default NaN (x86 0xffc00000, aarch64 0x7fc00000), as the PIL targets show; every other
    // output is the same bits.
    std::istringstream h(host.out), t(target.out);
    std::string a, b;
    size_t k = 0, nanOnly = 0;
    while (std::getline(h, a) && std::getline(t, b)) {
        const uint32_t x = std::stoul(a, nullptr, 16), y = std::stoul(b, nullptr, 16);
        const bool bothNan = std::isnan(singleOf(x)) && std::isnan(singleOf(y));
        if (x != y) {
            ++nanOnly;
            EXPECT_TRUE(bothNan && x == 0xffc00000u && y == 0x7fc00000u)
                << "input " << k << ": host " << a << ", aarch64 " << b;
        }
        ++k;
    }
    EXPECT_EQ(k, lines);
    EXPECT_LE(nanOnly, 4u);  // +-inf and the two largest magnitudes
}

}  // namespace
}  // namespace qsim::testing
