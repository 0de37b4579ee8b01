// A fault in the model on the target reaches the host as the fault item and a clear error that
// names the target and the signal; the run stops at the step that faulted. Where a processor does
// not trap a fault (integer division by zero on aarch64 and riscv64 gives a number), the step
// completes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/xil/pil_targets.h"
#include "pil_test_support.h"
#include "target_fault_model.h"

namespace {

using qsim::xil::TargetKind;

struct Fault {
    const char *what;
    float input;
    const char *signal;  // the signal every target answers with, but for the exceptions below
    const char *named;   // what a board's fault handler names on standard error ("" none)
};

const Fault kFaults[] = {
    {"write to unmapped memory", TARGET_FAULT_BAD_WRITE, "SIGSEGV", "BusFault"},
    {"abort()", TARGET_FAULT_ABORT, "SIGABRT", ""},
    {"undefined instruction", TARGET_FAULT_UNDEFINED, "SIGILL", "UsageFault at pc"},
    {"integer division by zero", TARGET_FAULT_DIVIDE_ZERO, "SIGFPE", "UsageFault at pc"},
    {"stack overflow", TARGET_FAULT_STACK_OVERFLOW, "SIGSEGV",
     "stack overflow: the stack of 0x00010000 bytes grew into its guard"},
    {"unaligned access", TARGET_FAULT_UNALIGNED, "SIGSEGV", "UsageFault (unaligned access)"},
};

// The signal a target answers a fault with; "" when its processor does not trap it and the step
// completes. Integer division by zero: the x86 divide instruction traps; aarch64's and riscv64's
// give a number; 32-bit ARM (armhf) divides in the compiler's run-time library, whose
// division-by-zero hook raises SIGFPE; the Cortex-M start-up code turns the trap on.
// The boards' 64 KB stack overflows where the others' megabytes do not, and only the Cortex-M
// fault program makes the unaligned access (other processors allow it).
std::string expectedSignal(const std::string &target, const Fault &f) {
    if (f.input == TARGET_FAULT_DIVIDE_ZERO && (target == "aarch64" || target == "riscv64"))
        return "";
    const bool board = qsim::xil::findTarget(target)->kind == TargetKind::BareMetal;
    if ((f.input == TARGET_FAULT_STACK_OVERFLOW || f.input == TARGET_FAULT_UNALIGNED) && !board)
        return "";
    return f.signal;
}

class PilFault : public ::testing::TestWithParam<std::string> {};

TEST_P(PilFault, ReachesTheHostAsTheFaultSignalOfTheStep) {
    const std::string target = GetParam();
    const auto *info = qsim::xil::findTarget(target);
    ASSERT_NE(info, nullptr);
    for (const Fault &f : kFaults) {
        SCOPED_TRACE(f.what);
        const std::string expected = expectedSignal(target, f);
        qsim::testing::TempFolder scratch;
        // Two good steps, then the faulting one at t = 0.002.
        pil_test::writeInput(scratch.file("u.csv"), {0.5f, 0.25f, f.input, 0.125f});
        const auto result = pil_test::runQsim(
            {"run", "--mode", "pil", "--target", target, "--input", scratch.file("u.csv"),
             "--stop-time", "0.003", "--output", scratch.file("y.csv"), "--xil-timeout", "30"},
            {"QSIM_PIL_PROGRAM=" + pil_test::faultProgram(target)});
        // The emulator's standard error carries the program's words only, no warnings of its own.
        EXPECT_EQ(result.err.find("warning: nic"), std::string::npos) << result.err;
        if (expected.empty()) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(pil_test::readOutputBits(scratch.file("y.csv")).size(), 4u);
            continue;
        }
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(result.err.find("qsim: error: target " + target +
                                  ": The XIL application caught the fault signal " + expected +
                                  " at simulation time 0.002"),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("the run stopped in mdlOutputs"), std::string::npos);
        if (info->kind == TargetKind::BareMetal && *f.named != '\0') {
            EXPECT_NE(result.err.find(std::string("Quillet: ") + f.named), std::string::npos)
                << result.err;
        }
    }
}

// A step that never ends: the host gives up after --xil-timeout and stops the program without a
// shutdown command; the warning says the start-up had succeeded, not that it may have failed.
TEST_P(PilFault, AStepThatNeverEndsIsStoppedAndTheWarningSaysTheStartUpSucceeded) {
    const std::string target = GetParam();
    qsim::testing::TempFolder scratch;
    pil_test::writeInput(scratch.file("u.csv"), {0.5f, TARGET_HANG, 0.125f});
    const auto result = pil_test::runQsim(
        {"run", "--mode", "pil", "--target", target, "--input", scratch.file("u.csv"),
         "--stop-time", "0.002", "--output", scratch.file("y.csv"), "--xil-timeout", "2"},
        {"QSIM_PIL_PROGRAM=" + pil_test::faultProgram(target)});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("was never told to shut down (the start-up succeeded, then the run "
                              "ended with an error before the shutdown command)"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("the start-up or the connection failed"), std::string::npos)
        << result.err;
}

// A board's emulator running for seconds prints nothing of its own: the network controller's
// peer sends nothing (an IPv6 router advertisement to the idle controller drew "Slirp: Failed to
// send packet" every few hundred steps).
TEST_P(PilFault, ABoardRunOfSecondsPrintsNothingFromTheEmulator) {
    const std::string target = GetParam();
    if (qsim::xil::findTarget(target)->kind != TargetKind::BareMetal) GTEST_SKIP() << "no board";
    qsim::testing::TempFolder scratch;
    const auto result =
        pil_test::runQsim({"run", "--mode", "pil", "--target", target, "--stop-time", "3",
                           "--output", scratch.file("y.csv"), "--quiet"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("qemu-system-arm:"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Targets, PilFault, ::testing::ValuesIn(pil_test::hostAndBuiltTargets()),
                         pil_test::targetTestName);

}  // namespace
