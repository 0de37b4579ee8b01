// Shared by the PIL end-to-end tests: the targets this build has programs for, a scratch folder,
// the fixed input, and reading qsim's output back as raw single-precision bits.
#ifndef QUILLET_TESTS_PIL_PIL_TEST_SUPPORT_H
#define QUILLET_TESTS_PIL_PIL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "float_bits.h"
#include "process_runner.h"
#include "temp_folder.h"

namespace pil_test {

// The targets the host build cross-built (QUILLET_PIL_BUILT_TARGETS, comma-separated).
std::vector<std::string> builtTargets();

// "host", then the built targets: the parameters of a test that runs on every target.
std::vector<std::string> hostAndBuiltTargets();

// A target's name as a test parameter's name.
std::string targetTestName(const ::testing::TestParamInfo<std::string> &info);

// Writes a one-column CSV input ("u") of the given values, written so that they read back as
// exactly these bits.
void writeInput(const std::string &path, const std::vector<float> &values);

// The y column of a qsim CSV output as raw bits (NaN sign and payload kept).
std::vector<uint32_t> readOutputBits(const std::string &path);

// qsim with the given arguments and extra environment.
qsim::testing::ProcessResult runQsim(const std::vector<std::string> &args,
                                     const std::vector<std::string> &env = {});

// The directory qsim and its companions were built into.
std::string binaryDir();

// A cross-built target's program `base` ("Quillet_fault"; ".elf" added on a board) where the
// host build keeps it.
std::string targetBuild(const std::string &target, const std::string &base);

// The target's test-only program whose model faults or answers a wrong value on the inputs of
// target_fault_model.h (for $QSIM_PIL_PROGRAM).
std::string faultProgram(const std::string &target);

}  // namespace pil_test

#endif  // QUILLET_TESTS_PIL_PIL_TEST_SUPPORT_H
