// Every code path of the custom output function, and the batch entry, against the plain C
// form on the math library's out-of-line routines, bit for bit (NaN payloads and signs too).
#include <gtest/gtest.h>

#include <cstdlib>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../math/bits.h"
#include "Quillet.h"
#include "custom_output_paths.h"
#include "sin_cos.h"

namespace {

using Path = float (*)(float);

// 2*cos + 2*sin of the library routines, the cosine's NaN when both are NaN: written out here
// in the instruction that fixes the order, independently of the model's own helper.
float reference(float in) {
    volatile float two_s = 2.0f * sin_float(in, &SIN_COEFS_FLOAT_DEFAULT);
    volatile float two_c = 2.0f * cos_float(in, &SIN_COEFS_FLOAT_DEFAULT);
    float first = two_c, second = two_s;
#if defined(__x86_64__)
    __asm__("addss %1, %0" : "+x"(first) : "x"(second));
    return first;
#else
    return first + second;
#endif
}

std::vector<std::pair<std::string, Path>> available_paths() {
    std::vector<std::pair<std::string, Path>> paths;
    for (const char *name : {"portable", "baseline", "x86-64-v3"}) {
        if (Path p = custom_output_fcn_path(name)) paths.emplace_back(name, p);
    }
    return paths;
}

// Zeros, denormals, limits, infinities, NaNs of both signs with payloads (quiet and
// signalling), the small-angle threshold, the fold point and pi with their neighbours.
std::vector<uint32_t> edge_inputs() {
    std::vector<uint32_t> bits = {
        0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x007FFFFF, 0x807FFFFF, 0x00800000,
        0x80800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000,
        0x7F800001, 0xFF800001, 0x7FBFFFFF, 0x7FC12345, 0xFFC12345, 0xFFFFFFFF, 0x1F800000,
        0x9F800000, 0x20000000, 0xA0000000, 0xC9742400, 0xC97142B0, 0x49742400,
    };
    for (uint32_t centre : {0x39000000u, 0x3FC90FDBu, 0x40490FDBu, 0x3F800000u, 0x40400000u}) {
        for (int d = -2; d <= 2; ++d) {
            bits.push_back(centre + d);
            bits.push_back((centre + d) | 0x80000000u);
        }
    }
    return bits;
}

// Half any bit pattern, half uniform in [-pi, pi].
std::vector<float> random_inputs(std::size_t n) {
    std::mt19937_64 gen(0x5EED);
    std::uniform_real_distribution<float> angle(-3.14159265f, 3.14159265f);
    std::vector<float> in(n);
    for (std::size_t i = 0; i < n; ++i)
        in[i] = i % 2 ? singleOf(static_cast<uint32_t>(gen())) : angle(gen);
    return in;
}

TEST(CustomOutputPaths, PortableAndBaselineAlwaysExist) {
    EXPECT_NE(custom_output_fcn_path("portable"), nullptr);
#if defined(__x86_64__)
    EXPECT_NE(custom_output_fcn_path("baseline"), nullptr);
#endif
    EXPECT_EQ(custom_output_fcn_path("no-such-path"), nullptr);
    std::string name = custom_output_fcn_path_name();
    EXPECT_TRUE(name == "portable" || name == "baseline" || name == "x86-64-v3") << name;
    EXPECT_EQ(custom_output_fcn_path(name.c_str())(1.0f), custom_output_fcn(1.0f));
}

TEST(CustomOutputPaths, EdgeInputsBitExactOnEveryPath) {
    for (const auto &[name, path] : available_paths()) {
        for (uint32_t b : edge_inputs()) {
            float in = singleOf(b);
            EXPECT_EQ(hex32(bitsOf(path(in))), hex32(bitsOf(reference(in))))
                << name << " at u = " << hex32(b);
        }
    }
}

// At -inf the sine is +NaN and the cosine -NaN: the sum must give the cosine's.
TEST(CustomOutputPaths, NaNOfTheSumIsTheCosinesOnEveryPath) {
    const float minus_inf = singleOf(0xFF800000);
    for (const auto &[name, path] : available_paths())
        EXPECT_EQ(hex32(bitsOf(path(minus_inf))), hex32(0xFFC00000)) << name;
    float out = 0.0f;
    custom_output_fcn_batch(&minus_inf, &out, 1);
    EXPECT_EQ(hex32(bitsOf(out)), hex32(0xFFC00000));
    std::vector<float> eight(8, minus_inf), eight_out(8);
    custom_output_fcn_batch(eight.data(), eight_out.data(), 8);
    for (float v : eight_out) EXPECT_EQ(hex32(bitsOf(v)), hex32(0xFFC00000)) << "batch of 8";
}

TEST(CustomOutputPaths, RandomInputsBitExactOnEveryPath) {
    const std::vector<float> in = random_inputs(1 << 20);
    for (const auto &[name, path] : available_paths()) {
        std::size_t mismatches = 0;
        for (float x : in) {
            if (bitsOf(path(x)) != bitsOf(reference(x)) && ++mismatches <= 5)
                ADD_FAILURE() << name << " at u = " << hex32(bitsOf(x));
        }
        EXPECT_EQ(mismatches, 0u) << name;
    }
}

// Every length up to 41 at every offset into the buffer (vector body, scalar tail, both),
// the edge inputs packed into vectors, and in place.
TEST(CustomOutputBatch, EqualsTheScalarFunctionForEveryLengthAndOffset) {
    std::vector<float> in = random_inputs(64);
    for (uint32_t b : edge_inputs()) in.push_back(singleOf(b));
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t n = 0; offset + n <= in.size() && n <= 41; ++n) {
            std::vector<float> out(n + 1, 7.0f);
            custom_output_fcn_batch(in.data() + offset, out.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(hex32(bitsOf(out[i])), hex32(bitsOf(reference(in[offset + i]))))
                    << "n " << n << " offset " << offset << " i " << i;
            }
            EXPECT_EQ(out[n], 7.0f) << "wrote past n = " << n;
        }
    }
    std::vector<float> all = in;
    for (std::size_t i = 0; i + 8 <= all.size(); i += 8)
        custom_output_fcn_batch(all.data() + i, all.data() + i, 8);
    for (std::size_t i = 0; i + 8 <= all.size(); ++i)
        ASSERT_EQ(hex32(bitsOf(all[i])), hex32(bitsOf(reference(in[i])))) << "in place, " << i;
}

TEST(CustomOutputBatch, RandomInputsBitExact) {
    const std::vector<float> in = random_inputs(1 << 20);
    std::vector<float> out(in.size());
    custom_output_fcn_batch(in.data(), out.data(), in.size());
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (bitsOf(out[i]) != bitsOf(reference(in[i])) && ++mismatches <= 5)
            ADD_FAILURE() << "batch at u = " << hex32(bitsOf(in[i]));
    }
    EXPECT_EQ(mismatches, 0u);
    std::string path = custom_output_fcn_batch_path_name();
    EXPECT_EQ(path == "avx2", std::string(custom_output_fcn_path_name()) == "x86-64-v3") << path;
}

// On a processor with AVX2 and FMA, nothing forced, the fused x86-64-v3 path is the one taken
// (a dispatch that asks the wrong feature would quietly run the slower baseline everywhere).
TEST(CustomOutputPaths, AProcessorWithAvx2AndFmaRunsTheV3Path) {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "this processor lacks AVX2 or FMA";
    if (const char *forced = std::getenv("QUILLET_MODEL_DISPATCH"); forced && *forced)
        GTEST_SKIP() << "QUILLET_MODEL_DISPATCH=" << forced << " forces a path";
    EXPECT_NE(custom_output_fcn_path("x86-64-v3"), nullptr);
    EXPECT_STREQ(custom_output_fcn_path_name(), "x86-64-v3");
    EXPECT_STREQ(custom_output_fcn_batch_path_name(), "avx2");
#else
    GTEST_SKIP() << "the x86-64-v3 path exists on x86-64 only";
#endif
}

}  // namespace
