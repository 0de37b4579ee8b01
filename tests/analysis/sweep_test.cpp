// The sweep machinery with evaluators in the test: the direct function itself, one that flips a
// bit for one input, one that fails.
#include "sweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "Quillet.h"
#include "ulp.h"

namespace qa = qsim::analysis;

namespace {

// Runs sweeps over evaluators built inside the test process, so the mismatches can be worked out
// beforehand. A mode's factory returns an evaluator or an error text; evaluate() then writes one
// output per input and returns nullopt, or returns an error text that fails the mode. runSweep
// gathers the results into a report, whose counts, earliest mismatches and printed verdict the
// tests compare with values derived from the same inputs. Factories that capture locals by
// reference need those locals to outlive runSweep.
class DirectEvaluator : public qa::SweepEvaluator {
public:
    // A separate flag switches the flip on because 0 is itself a valid input pattern, that of
    // +0.0f.
    explicit DirectEvaluator(std::uint32_t flip_input = 0, bool flip = false)
        : flip_input_(flip_input), flip_(flip) {}
    std::optional<std::string> evaluate(std::span<const float> in, std::span<float> out) override {
        for (std::size_t i = 0; i < in.size(); ++i) {
            out[i] = custom_output_fcn(in[i]);
            // Comparing bits rather than floats lets the target be a NaN, which equals nothing,
            // and keeps 0.0f apart from -0.0f.
            if (flip_ && qa::floatBits(in[i]) == flip_input_) {
                // Flips bit 8 alone, which the test later confirms as expected ^ 0x100.
                out[i] = qa::floatFromBits(qa::floatBits(out[i]) ^ 0x00000100u);
            }
        }
        return std::nullopt;
    }

private:
    std::uint32_t flip_input_;
    bool flip_;
};

// The direct function with every NaN output answered by one NaN (as a target's default NaN),
// and optionally one finite output a bit off.
class DefaultNanEvaluator : public qa::SweepEvaluator {
public:
    explicit DefaultNanEvaluator(bool valueOff = false) : valueOff_(valueOff) {}
    std::optional<std::string> evaluate(std::span<const float> in, std::span<float> out) override {
        for (std::size_t i = 0; i < in.size(); ++i) {
            out[i] = custom_output_fcn(in[i]);
            // 0x7FC00000 is the positive quiet NaN with no payload, so a result such as 0xFFC00001
            // loses both its sign and its payload here.
            if (std::isnan(out[i])) out[i] = qa::floatFromBits(0x7FC00000u);
            // Changes the lowest bit for input 1.0f only, which adds one difference that is not
            // about NaN.
            if (valueOff_ && in[i] == 1.0f) out[i] = qa::floatFromBits(qa::floatBits(out[i]) ^ 1u);
        }
        return std::nullopt;
    }

private:
    bool valueOff_;
};

class FailingEvaluator : public qa::SweepEvaluator {
public:
    // Leaves the output span unwritten; the returned text must reach the report word for word.
    std::optional<std::string> evaluate(std::span<const float>, std::span<float>) override {
        return "mdlOutputs: simulated failure";
    }
};

// Callers may adjust the returned options before the sweep, as the tests for keepMismatches and
// acceptNanOnly do.
qa::SweepOptions quiet(unsigned threads) {
    qa::SweepOptions o;
    o.threads = threads;
    o.chunk = 1000;
    o.progress = qa::Progress::Style::Silent;
    return o;
}

// The printed report.
std::string reportText(const qa::SweepReport &report) {
    std::FILE *out = std::tmpfile();
    qa::printSweepReport(out, report);
    std::rewind(out);
    std::string text(16384, '\0');
    // Keeps only the bytes read, so a report longer than 16384 bytes would be cut off here.
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

TEST(SweepInputs, SampleStartsWithStructuredValuesAndIsReproducible) {
    auto structured = qa::structuredSweepValues();
    // Holds bit patterns because a set of floats would merge 0.0f with -0.0f, and NaN has no place
    // in its ordering.
    std::set<std::uint32_t> bits;
    for (float v : structured) bits.insert(qa::floatBits(v));
    EXPECT_EQ(bits.size(), structured.size()) << "no duplicates";
    // Among these are both zeros, the smallest subnormal, both infinities, a quiet and a
    // signalling NaN, and the float nearest pi.
    for (std::uint32_t must : {0x00000000u, 0x80000000u, 0x00000001u, 0x7F800000u, 0xFF800000u,
                               0x7FC00000u, 0x7F800001u, 0x39000000u, 0x40490FDBu}) {
        EXPECT_TRUE(bits.count(must)) << std::hex << must;
    }
    // Two samples share seed 7 and must match bit for bit; the third has the same size but seed 8.
    auto a = qa::SweepInputs::sample(10000, 7), b = qa::SweepInputs::sample(10000, 7);
    auto c = qa::SweepInputs::sample(10000, 8);
    EXPECT_EQ(qa::floatBits(a.at(0)), qa::floatBits(structured[0]));
    int differ = 0, in_range = 0, uniform = 0;
    // Starts behind the structured values, so only the random part is compared.
    for (std::uint64_t i = structured.size(); i < 10000; ++i) {
        EXPECT_EQ(qa::floatBits(a.at(i)), qa::floatBits(b.at(i)));
        differ += qa::floatBits(a.at(i)) != qa::floatBits(c.at(i));
        // Parity is that of the index in the whole sample, not of the position within the random
        // part.
        if (i % 2 == 0) {
            ++uniform;
            in_range += std::fabs(a.at(i)) <= 3.14159274f;
        }
    }
    // Leaves room for chance matches between the two seeds. It also needs fewer than 1000
    // structured values, since only the random inputs are counted.
    EXPECT_GT(differ, 9000);
    EXPECT_EQ(in_range, uniform) << "every even-index random input lies in [-pi, pi]";
    // In the exhaustive set the index is the bit pattern itself, and the 2^32 entries need a
    // 64-bit count.
    EXPECT_EQ(qa::floatBits(qa::SweepInputs::exhaustive().at(0xDEADBEEF)), 0xDEADBEEFu);
    EXPECT_EQ(qa::SweepInputs::exhaustive().size(), 1ull << 32);
}

TEST(Sweep, FindsTheOneFlippedInputAmongIdenticalModes) {
    auto inputs = qa::SweepInputs::sample(50000, 1);
    // The target is taken from the sample itself. Its pattern must occur only once among the 50000
    // inputs, or the mismatch count below would exceed 1.
    const std::uint32_t target = qa::floatBits(inputs.at(31337));
    // A thread count of 0 in a mode takes the number from the options, so the first mode reports 4
    // threads.
    std::vector<qa::SweepMode> modes{
        {"good", "test", 0, []() { return std::make_unique<DirectEvaluator>(); }},
        {"flipped", "test", 0, [&]() { return std::make_unique<DirectEvaluator>(target, true); }},
    };
    auto report = qa::runSweep(inputs, modes, quiet(4));
    ASSERT_EQ(report.modes.size(), 2u);
    EXPECT_TRUE(report.modes[0].identical());
    EXPECT_EQ(report.modes[0].inputs, 50000u);
    EXPECT_EQ(report.modes[0].threads, 4u);
    const auto &flipped = report.modes[1];
    EXPECT_TRUE(flipped.ok);
    EXPECT_EQ(flipped.mismatches, 1u);
    ASSERT_EQ(flipped.first.size(), 1u);
    EXPECT_EQ(flipped.first[0].index, 31337u);
    EXPECT_EQ(flipped.first[0].inputBits, target);
    EXPECT_EQ(flipped.first[0].actualBits, flipped.first[0].expectedBits ^ 0x100u);
    EXPECT_FALSE(report.allIdentical());
}

TEST(Sweep, KeepsTheEarliestMismatchesAcrossThreads) {
    auto inputs = qa::SweepInputs::sample(20000, 3);
    // Differs wherever the input's low bit is set: many mismatches over every thread.
    struct LowBit : qa::SweepEvaluator {
        std::optional<std::string> evaluate(std::span<const float> in,
                                            std::span<float> out) override {
            for (std::size_t i = 0; i < in.size(); ++i) {
                out[i] = custom_output_fcn(in[i]);
                // Each flipped output differs in bits from the direct result, NaN outputs
                // included, so the mismatch count equals the number of odd input patterns.
                if (qa::floatBits(in[i]) & 1)
                    out[i] = qa::floatFromBits(qa::floatBits(out[i]) ^ 1u);
            }
            return std::nullopt;
        }
    };
    std::vector<qa::SweepMode> modes{
        {"lowbit", "test", 0, []() { return std::make_unique<LowBit>(); }}};
    auto options = quiet(6);
    // Limits how many mismatches are kept in detail, not how many are counted.
    options.keepMismatches = 5;
    auto report = qa::runSweep(inputs, modes, options);
    std::vector<std::uint64_t> expected;
    std::uint64_t total = 0;
    // A plain walk in index order gives the reference answer, whichever thread finishes first in
    // the sweep.
    for (std::uint64_t i = 0; i < inputs.size(); ++i) {
        if (qa::floatBits(inputs.at(i)) & 1) {
            ++total;
            if (expected.size() < 5) expected.push_back(i);
        }
    }
    const auto &m = report.modes[0];
    EXPECT_EQ(m.mismatches, total);
    ASSERT_EQ(m.first.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(m.first[k].index, expected[k]);
}

TEST(Sweep, FailuresAreReportedNotSkipped) {
    auto inputs = qa::SweepInputs::sample(5000, 1);
    // The first mode fails while evaluating, the second already in its factory. The third must
    // still run to the end and come out identical.
    std::vector<qa::SweepMode> modes{
        {"broken", "test", 0, []() { return std::make_unique<FailingEvaluator>(); }},
        {"absent", "test", 2,
         []() -> qa::MadeEvaluator { return std::string("cannot load 'Missing.so'"); }},
        {"good", "test", 2, []() { return std::make_unique<DirectEvaluator>(); }},
    };
    auto report = qa::runSweep(inputs, modes, quiet(3));
    ASSERT_EQ(report.modes.size(), 3u);
    EXPECT_EQ(report.modes[0].name, "broken");
    EXPECT_FALSE(report.modes[0].ok);
    EXPECT_EQ(report.modes[0].error, "mdlOutputs: simulated failure");
    EXPECT_FALSE(report.modes[1].ok);
    EXPECT_EQ(report.modes[1].error, "cannot load 'Missing.so'");
    // A mode that could not be made still reports the thread count it asked for.
    EXPECT_EQ(report.modes[1].threads, 2u);
    EXPECT_TRUE(report.modes[2].identical());
    EXPECT_FALSE(report.allIdentical());

    const std::string text = reportText(report);
    EXPECT_NE(text.find("broken    FAILED: mdlOutputs: simulated failure"), std::string::npos)
        << text;
    EXPECT_NE(text.find("verdict: MISMATCH or FAILURE"), std::string::npos) << text;
}

// NaN-only differences are counted apart from value differences; accepting them passes a mode
// that has no other difference, and the verdict says which it was.
TEST(Sweep, NanOnlyDifferencesPassOnlyWhenAccepted) {
    auto inputs = qa::SweepInputs::sample(2000, 3);
    struct Case {
        bool valueOff;
        bool accept;
        bool passes;
        const char *verdict;
    };
    // The same NaN differences fail by default and pass when accepted, but one value difference
    // fails the mode even with acceptance on.
    const Case cases[] = {
        {false, false, false, "differ only in NaN sign or payload (--nan-policy any accepts"},
        {false, true, true, "differ only in NaN sign or payload (accepted: --nan-policy any)"},
        {true, true, false, "verdict: MISMATCH or FAILURE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.verdict);
        std::vector<qa::SweepMode> modes{
            {"nan", "test", 0,
             [&c]() { return std::make_unique<DefaultNanEvaluator>(c.valueOff); }}};
        qa::SweepOptions options = quiet(2);
        options.acceptNanOnly = c.accept;
        auto report = qa::runSweep(inputs, modes, options);
        ASSERT_EQ(report.modes.size(), 1u);
        const auto &m = report.modes[0];
        EXPECT_GT(m.nanOnly, 0u);  // the structured inputs' NaNs carry payloads and signs
        // mismatches includes the NaN-only ones, so the subtraction leaves the value differences:
        // one when the output for 1.0f is off, otherwise none.
        EXPECT_EQ(m.mismatches - m.nanOnly, c.valueOff ? 1u : 0u);
        // Accepting NaN differences changes allPass() but not allIdentical(), which stays false in
        // all three cases.
        EXPECT_FALSE(report.allIdentical());
        EXPECT_EQ(report.allPass(), c.passes);
        const std::string text = reportText(report);
        EXPECT_NE(text.find(c.verdict), std::string::npos) << text;
    }
}

}  // namespace
