// mdlOutputs and the target's own copy of the model: bit for bit the output of model/'s
// custom_output_fcn, and task ids -2 and -5 leave the output alone.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>

#include "execution.h"
#include "float_bits.h"
#include "host_harness.h"
#include "model_output.h"
#include "reference_model.h"
#include "registration.h"

namespace {

using qsim::testing::bitsOf;

// Inputs where the result's bits are easiest to get wrong: signed zeros, range ends, the
// small-argument threshold, subnormals, huge values, infinities and NaNs (whose results are NaNs
// whose sign depends on the order of the final sum's operands).
const float kSpecialInputs[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 3.14159274f, -3.14159274f, 1.57079637f, -1.57079637f,
    0.00012207031f, 0.000122070305f, -0.00012207031f, 1e-30f, FLT_MIN, -FLT_MIN, FLT_TRUE_MIN,
    -FLT_TRUE_MIN, 3.5f, -3.5f, 10.0f, -100.0f, 1e6f, FLT_MAX, -FLT_MAX,
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    std::bit_cast<float>(0x7F800001u), std::bit_cast<float>(0xFFFFFFFFu),
    // Far outside the angle range the products overflow on their own (both, then only 2*cos):
    // only separately rounded products give the model's NaN and +inf here.
    std::bit_cast<float>(0xC9742400u), std::bit_cast<float>(0xC97142B0u)};

// Checks the model function, its wrapper and the entry separately, so a failure shows which layer
// departs from the reference.
TEST(ModelOutput, SpecialInputsMatchTheModelBitForBit) {
    for (float u : kSpecialInputs) {
        float viaEntry = 0.0f, viaWrapper = 0.0f;
        Quillet_output(&u, &viaEntry);
        custom_block_outputs(&u, &viaWrapper);
        EXPECT_EQ(bitsOf(custom_output_fcn(u)), bitsOf(referenceOutput(u)))
            << "u bits " << bitsOf(u);
        EXPECT_EQ(bitsOf(viaWrapper), bitsOf(referenceBlockOutput(u))) << "u bits " << bitsOf(u);
        EXPECT_EQ(bitsOf(viaEntry), bitsOf(referenceBlockOutput(u))) << "u bits " << bitsOf(u);
    }
}

TEST(ModelOutput, RandomInputsMatchTheModelBitForBit) {
    // A fixed seed, so each run starts from the same generator state and a failure can be
    // repeated.
    std::mt19937 rng(20161);
    std::uniform_real_distribution<float> inDomain(-3.14159274f, 3.14159274f);
    std::uniform_int_distribution<uint32_t> anyPattern;
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        // Odd rounds draw from about -pi to pi, where ordinary inputs lie; even rounds take any
        // 32-bit pattern, which includes subnormals, infinities and NaNs. Each kind gets 100000
        // rounds.
        const float u = (i % 2) ? inDomain(rng) : std::bit_cast<float>(anyPattern(rng));
        float viaEntry = 0.0f;
        Quillet_output(&u, &viaEntry);
        // The counter is raised only when one of the comparisons differs, and then for each such
        // input. Just the first five are printed, while the final check still sees the full
        // number.
        if ((bitsOf(custom_output_fcn(u)) != bitsOf(referenceOutput(u)) ||
             bitsOf(viaEntry) != bitsOf(referenceBlockOutput(u))) &&
            ++mismatches <= 5) {
            ADD_FAILURE() << "u bits 0x" << std::hex << bitsOf(u);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ModelOutput, EntryAndWrapperStoreTheFunctionsValue) {
    const float u = 0.75f;
    float viaEntry = 0.0f, viaWrapper = 0.0f;
    Quillet_output(&u, &viaEntry);
    custom_block_outputs(&u, &viaWrapper);
    EXPECT_EQ(bitsOf(viaEntry), bitsOf(custom_output_fcn(u)));
    EXPECT_EQ(bitsOf(viaWrapper), bitsOf(custom_output_fcn(u)));
}

// The ids next to -5 and -2 (-4, -3 and -1) must compute, so a range test such as tid < -1 in
// place of the two exact values would fail here.
TEST(Outputs, SkipsTaskIdsMinus2AndMinus5Only) {
    simtest::HostBlock block;
    mdlInitializeSizes(block.S());
    block.allocateRunTime();
    mdlSetupRuntimeResources(block.S());
    // A value the model cannot give: 2*sin(u) + 2*cos(u) stays within about 2.83 of zero, so
    // finding 12345 afterwards proves that nothing was written.
    const float kUntouched = 12345.0f;
    const struct {
        int tid;
        bool computes;
    } cases[] = {{-5, false}, {-2, false}, {-4, true}, {-3, true},
                 {-1, true},  {0, true},   {1, true},  {7, true}};
    for (const auto &c : cases) {
        block.input() = 0.25f;
        // Reset for every case, or the result of an earlier computing case would hide a missing
        // write.
        block.output() = kUntouched;
        mdlOutputs(block.S(), c.tid);
        if (c.computes) {
            EXPECT_EQ(bitsOf(block.output()), bitsOf(referenceOutput(0.25f))) << "tid " << c.tid;
        } else {
            EXPECT_EQ(bitsOf(block.output()), bitsOf(kUntouched)) << "tid " << c.tid;
        }
    }
    EXPECT_EQ(ssGetErrorStatus(block.S()), nullptr);
}

// Runs mdlOutputs without mdlSetupRuntimeResources: the output needs the port storage but not the
// model instance. The order of the first two calls matters, as the storage follows the registered
// sizes.
TEST(Outputs, SpecialInputsThroughTheMethodMatchTheModel) {
    simtest::HostBlock block;
    mdlInitializeSizes(block.S());
    block.allocateRunTime();
    for (float u : kSpecialInputs) {
        block.input() = u;
        mdlOutputs(block.S(), 0);
        EXPECT_EQ(bitsOf(block.output()), bitsOf(referenceBlockOutput(u)))
            << "u bits " << bitsOf(u);
    }
}

TEST(Outputs, ZeroInputGivesTheModelsValue) {
    simtest::HostBlock block;
    mdlInitializeSizes(block.S());
    block.allocateRunTime();
    block.input() = 0.0f;
    mdlOutputs(block.S(), 0);
    EXPECT_EQ(bitsOf(block.output()), bitsOf(referenceOutput(0.0f)));
    // A check that does not lean on the reference model: 2*0 + 2*1 = 2, with a tolerance for the
    // model's approximation.
    EXPECT_NEAR(block.output(), 2.0f, 1e-3f) << "2*sin(0) + 2*cos(0)";
}

// The same input is given before and after a different one. If anything were carried over from the
// step with 2.0, the third output would differ from the first.
TEST(Outputs, DependOnlyOnTheCurrentInput) {
    simtest::HostBlock block;
    mdlInitializeSizes(block.S());
    block.allocateRunTime();
    block.input() = -1.25f;
    mdlOutputs(block.S(), 0);
    const uint32_t first = bitsOf(block.output());
    block.input() = 2.0f;
    mdlOutputs(block.S(), 0);
    block.input() = -1.25f;
    mdlOutputs(block.S(), 0);
    EXPECT_EQ(bitsOf(block.output()), first);
}

}  // namespace
