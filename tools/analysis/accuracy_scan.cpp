/*
 * Runs the sine, cosine and output routines over their input ranges and compares each result with
 * a double-precision reference. measureAccuracy creates the seven empty results in a fixed order,
 * and the three scans fill them by index. The float and Q31 scans share an index range among
 * threads, each collecting into its own Partial, and merge these after the workers are done; the
 * Q15 scan is a plain loop. Errors are recorded under the input's bit pattern, which the
 * RoutineAccuracy methods later decode to recover the angle, the exact value and, by running the
 * routine again, its result.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "Quillet.h"
#include "accuracy.h"
#include "custom_output_paths.h"
#include "parallel.h"
#include "series_compare.h"
#include "sin_cos.h"
#include "text_format.h"
#include "ulp.h"

namespace qsim::analysis {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Positions in the results vector. They must follow the order of the push_back calls in
// measureAccuracy, since the scans write to results by these indices.
enum Index { kSinFloat, kCosFloat, kSinQ31, kCosQ31, kSinQ15, kCosQ15, kOutput, kCount };

// One thread's partial results for the routines of one scan.
struct Partial {
    // Slot 0 is sine and slot 1 cosine in each scan; slot 2 is used by the float scan alone, for
    // custom_output_fcn.
    ErrorStats stats[3];
    std::vector<EnvelopeBin> envelope[3];
    explicit Partial(std::size_t bins) {
        for (auto &e : envelope) e.resize(bins);
    }
};

// Maps an angle in [-pi, pi] to a bin number from 0 to bins - 1; bins must be at least 1.
struct Binner {
    std::size_t bins;
    std::size_t operator()(double angle) const {
        double position = (angle + kPi) * (static_cast<double>(bins) / (2 * kPi));
        // The float nearest to pi is slightly larger than pi, so its negative gives a position
        // just below 0, which must not be cast to an unsigned type. The negated test sends NaN to
        // bin 0 as well.
        if (!(position >= 0)) return 0;
        // The upper end belongs to the last bin: with 1000 bins, an angle of pi gives position
        // 1000, which is capped to 999.
        return std::min(static_cast<std::size_t>(position), bins - 1);
    }
};

// Extends the bin's range to include the error. The first error sets both ends, because starting
// from the default 0.0 would put zero into a range that may lie wholly on one side of it.
inline void widen(EnvelopeBin &bin, double error) {
    if (bin.empty) {
        bin.low = bin.high = error;
        bin.empty = false;
    } else {
        bin.low = std::min(bin.low, error);
        bin.high = std::max(bin.high, error);
    }
}

// Adds one thread's share to the final result. Both envelopes need the same number of bins, as
// they are indexed together.
void mergeInto(RoutineAccuracy &result, const ErrorStats &stats,
               const std::vector<EnvelopeBin> &envelope) {
    result.stats.merge(stats);
    for (std::size_t b = 0; b < envelope.size(); ++b) {
        // An empty bin still holds 0.0 for low and high, so merging it would wrongly stretch the
        // range to zero. For a filled bin, its two ends are enough to carry over the whole range.
        if (!envelope[b].empty) {
            widen(result.envelope[b], envelope[b].low);
            widen(result.envelope[b], envelope[b].high);
        }
    }
}

RoutineAccuracy makeResult(const char *name, NumberFormat format, std::string domain,
                           std::size_t bins) {
    RoutineAccuracy r;
    r.name = name;
    r.format = format;
    r.domain = std::move(domain);
    r.envelope.resize(bins);
    return r;
}

// Records one float result: the absolute and ULP errors go to the statistics, the signed error to
// the envelope.
inline void recordFloat(Partial &p, int slot, std::size_t bin, std::uint32_t key, float actual,
                        double exact) {
    double signedError = static_cast<double>(actual) - exact;
    double absError = std::fabs(signedError);
    // NaN compares false with everything and could slip past a search for the maximum, so a NaN
    // error is counted as infinite.
    if (std::isnan(absError)) absError = INFINITY;
    p.stats[slot].add(key, absError, floatUlpError(actual, exact));
    widen(p.envelope[slot][bin], signedError);
}

// sin_float, cos_float and custom_output_fcn over every float with |x| <= limit: the positive
// bit patterns 0 .. bits(limit), then the same with the sign bit set.
void scanFloat(const AccuracyOptions &options, std::vector<RoutineAccuracy> &results) {
    // Positive floats sort in the same order as their bit patterns, so counting from 0 to top
    // visits each float up to the limit. For 3.14159274f, top is 0x40490FDB, which makes half
    // 1078530012 and the full count 2157060024. Masking the sign bit makes a negative limit act
    // like its magnitude.
    const std::uint32_t top = floatBits(options.floatLimit) & 0x7FFFFFFFu;
    const std::uint64_t half = static_cast<std::uint64_t>(top) + 1;
    const std::uint64_t stride = std::max<std::uint32_t>(1, options.floatStride);
    // Rounded up, so that a last, incomplete stride still contributes its first value.
    const std::uint64_t total = (2 * half + stride - 1) / stride;
    const unsigned threads = options.threads ? options.threads : defaultThreadCount();
    const Binner binner{options.bins};
    std::vector<Partial> partials(threads, Partial(options.bins));
    Progress progress("accuracy float", total, stderr, options.progress);
    parallelChunks(
        total, 1u << 20, threads,
        [&](std::uint64_t begin, std::uint64_t end, unsigned thread) {
            // Each worker writes only to the Partial of its own thread number, which is why no
            // locking is needed. Merging has to wait until parallelChunks has returned.
            Partial &p = partials[thread];
            // custom_output_fcn through the batch entry, a block of angles at a time.
            constexpr std::size_t kBlock = 1024;
            std::uint32_t bits[kBlock];
            float x[kBlock], output[kBlock];
            for (std::uint64_t block = begin; block < end; block += kBlock) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end - block));
                for (std::size_t j = 0; j < n; ++j) {
                    std::uint64_t i = (block + j) * stride;
                    // Indices below half are the positive patterns as they stand; the rest start
                    // again from 0 with the sign bit set. Index half itself gives 0x80000000, so
                    // -0.0 is measured as well as +0.0.
                    bits[j] = i < half ? static_cast<std::uint32_t>(i)
                                       : static_cast<std::uint32_t>(i - half) | 0x80000000u;
                    x[j] = std::bit_cast<float>(bits[j]);
                }
                custom_output_fcn_batch(x, output, n);
                for (std::size_t j = 0; j < n; ++j) {
                    // Widening a float to double is exact, so the reference is taken at precisely
                    // the angle the routine received.
                    double xd = x[j];
                    double s = std::sin(xd), c = std::cos(xd);
                    std::size_t bin = binner(xd);
                    recordFloat(p, 0, bin, bits[j], sin_float(x[j], &SIN_COEFS_FLOAT_DEFAULT), s);
                    recordFloat(p, 1, bin, bits[j], cos_float(x[j], &SIN_COEFS_FLOAT_DEFAULT), c);
                    recordFloat(p, 2, bin, bits[j], output[j], 2.0 * s + 2.0 * c);
                }
            }
        },
        &progress);
    progress.finish();
    for (const auto &p : partials) {
        mergeInto(results[kSinFloat], p.stats[0], p.envelope[0]);
        mergeInto(results[kCosFloat], p.stats[1], p.envelope[1]);
        mergeInto(results[kOutput], p.stats[2], p.envelope[2]);
    }
}

// Takes the result and the exact value in LSBs, and lsb as the size of one LSB. The statistics get
// the error both as a real value and in LSBs, while the envelope stays in LSBs. For example,
// cos_q31 at angle 0 has the exact value 2^31, one more than an int32 can hold, so the error there
// is at least 1 LSB, or 2^-31.
inline void recordFixed(Partial &p, int slot, std::size_t bin, std::uint32_t key, double resultLsb,
                        double exactLsb, double lsb) {
    double signedError = resultLsb - exactLsb;
    double absError = std::fabs(signedError);
    p.stats[slot].add(key, absError * lsb, absError);
    widen(p.envelope[slot][bin], signedError);
}

// The Q31 angles near the points where the routines fold, saturate or change sign.
std::vector<std::int32_t> q31EdgeValues(std::uint32_t stride) {
    std::vector<std::int32_t> values;
    const std::uint32_t centres[] = {0x00000000u, 0x20000000u, 0x40000000u, 0x60000000u,
                                     0x80000000u, 0xA0000000u, 0xC0000000u, 0xE0000000u};
    for (std::uint32_t centre : centres) {
        for (int d = -64; d <= 64; ++d) {
            std::uint32_t v = centre + static_cast<std::uint32_t>(d);  // wraps like the angle
            // Skip the values the strided grid (which starts at 0x80000000) already holds.
            if ((v - 0x80000000u) % stride != 0) values.push_back(static_cast<std::int32_t>(v));
        }
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

void scanQ31(const AccuracyOptions &options, std::vector<RoutineAccuracy> &results) {
    const std::uint32_t stride = std::max<std::uint32_t>(1, options.q31Stride);
    // Number of grid points, rounded up; the sum is done in 64 bits because 2^32 does not fit in
    // 32.
    const std::uint64_t grid = ((1ull << 32) + stride - 1) / stride;
    const std::vector<std::int32_t> edges = q31EdgeValues(stride);
    const unsigned threads = options.threads ? options.threads : defaultThreadCount();
    const Binner binner{options.bins};
    std::vector<Partial> partials(threads, Partial(options.bins));
    Progress progress("accuracy Q31", grid + edges.size(), stderr, options.progress);
    parallelChunks(
        grid + edges.size(), 1u << 18, threads,
        [&](std::uint64_t begin, std::uint64_t end, unsigned thread) {
            Partial &p = partials[thread];
            for (std::uint64_t i = begin; i < end; ++i) {
                // Indices below grid walk upwards from -pi (0x80000000) in steps of stride,
                // wrapping through 0 at the halfway point; the indices after them pick from the
                // edge list. With stride 1024, index 2097152 adds 2^31 and lands on angle 0.
                std::int32_t v = i < grid
                                     ? static_cast<std::int32_t>(
                                           0x80000000u + static_cast<std::uint32_t>(i * stride))
                                     : edges[i - grid];
                double angle = v * (kPi / 0x1p31);
                std::size_t bin = binner(angle);
                auto key = static_cast<std::uint32_t>(v);
                recordFixed(p, 0, bin, key, sin_q31(v, &SIN_COEFS_Q31_DEFAULT),
                            std::sin(angle) * 0x1p31, 0x1p-31);
                recordFixed(p, 1, bin, key, cos_q31(v, &SIN_COEFS_Q31_DEFAULT),
                            std::cos(angle) * 0x1p31, 0x1p-31);
            }
        },
        &progress);
    progress.finish();
    for (const auto &p : partials) {
        mergeInto(results[kSinQ31], p.stats[0], p.envelope[0]);
        mergeInto(results[kCosQ31], p.stats[1], p.envelope[1]);
    }
}

// Covers all 65536 angles on the calling thread, so a single Partial is enough and it is merged
// once.
void scanQ15(const AccuracyOptions &options, std::vector<RoutineAccuracy> &results) {
    Partial p(options.bins);
    const Binner binner{options.bins};
    for (std::uint32_t key = 0; key < 0x10000u; ++key) {
        // The key counts up as an unsigned pattern and is then read as signed: 0x7FFF is just
        // below pi, and the next key, 0x8000, is -32768 and so -pi.
        auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(key));
        double angle = v * (kPi / 0x1p15);
        std::size_t bin = binner(angle);
        recordFixed(p, 0, bin, key, sin_q15(v, &SIN_COEFS_Q15_DEFAULT), std::sin(angle) * 0x1p15,
                    0x1p-15);
        recordFixed(p, 1, bin, key, cos_q15(v, &SIN_COEFS_Q15_DEFAULT), std::cos(angle) * 0x1p15,
                    0x1p-15);
    }
    mergeInto(results[kSinQ15], p.stats[0], p.envelope[0]);
    mergeInto(results[kCosQ15], p.stats[1], p.envelope[1]);
}

}  // namespace

namespace {
// Nine significant digits are plenty to locate a fixed-point angle (its bits are shown too).
std::string shortAngle(double radians) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", radians);
    return text;
}
}  // namespace

// Decodes a key by the routine's format. The fixed-point patterns were zero-extended, so they must
// be cast back to their signed type before scaling: the Q31 key 0xC0000000 is -2^30 and gives
// -pi/2, whereas read as unsigned it would give 3pi/2.
double RoutineAccuracy::angle(std::uint64_t key) const {
    switch (format) {
        case NumberFormat::Float:
            return floatFromBits(static_cast<std::uint32_t>(key));
        case NumberFormat::Q31:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(key)) * (kPi / 0x1p31);
        case NumberFormat::Q15:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(key)) * (kPi / 0x1p15);
    }
    return NAN;
}

std::string RoutineAccuracy::inputText(std::uint64_t key) const {
    switch (format) {
        case NumberFormat::Float:
            return numberText(floatFromBits(static_cast<std::uint32_t>(key))) + " (" +
                   hex32(static_cast<std::uint32_t>(key)) + ")";
        case NumberFormat::Q31:
            return hex32(static_cast<std::uint32_t>(key)) + " (" + shortAngle(angle(key)) + " rad)";
        case NumberFormat::Q15:
            return hex16(static_cast<std::uint16_t>(key)) + " (" + shortAngle(angle(key)) + " rad)";
    }
    return "?";
}

// Recomputes the reference value from the key. The function is chosen by name: apart from
// custom_output_fcn, a name starting with "sin" means sine and any other means cosine, so a
// renamed or added routine needs this checked. The cast back to float loses nothing, as the angle
// of a float key came from a float.
double RoutineAccuracy::exact(std::uint64_t key) const {
    double a = angle(key);
    if (name == "custom_output_fcn") return exactOutput(static_cast<float>(a));
    return name.rfind("sin", 0) == 0 ? std::sin(a) : std::cos(a);
}

// Runs the routine again at the given input, with the same coefficient tables as the scan, since
// the results are not stored. The output function is called one value at a time here but through
// the batch entry in the scan, so the text matches the recorded error only where the two agree.
std::string RoutineAccuracy::resultText(std::uint64_t key) const {
    bool sine = name.rfind("sin", 0) == 0;
    switch (format) {
        case NumberFormat::Float: {
            float x = floatFromBits(static_cast<std::uint32_t>(key));
            float r = name == "custom_output_fcn" ? custom_output_fcn(x)
                      : sine                      ? sin_float(x, &SIN_COEFS_FLOAT_DEFAULT)
                                                  : cos_float(x, &SIN_COEFS_FLOAT_DEFAULT);
            return numberText(r) + " (" + hex32(floatBits(r)) + ")";
        }
        case NumberFormat::Q31: {
            auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(key));
            std::int32_t r =
                sine ? sin_q31(v, &SIN_COEFS_Q31_DEFAULT) : cos_q31(v, &SIN_COEFS_Q31_DEFAULT);
            // Scaling by 2^-31 turns the integer into the real value it stands for: 0x40000000 is
            // shown as 0.5.
            return hex32(static_cast<std::uint32_t>(r)) + " (" + numberText(r * 0x1p-31) + ")";
        }
        case NumberFormat::Q15: {
            auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(key));
            std::int16_t r =
                sine ? sin_q15(v, &SIN_COEFS_Q15_DEFAULT) : cos_q15(v, &SIN_COEFS_Q15_DEFAULT);
            return hex16(static_cast<std::uint16_t>(r)) + " (" + numberText(r * 0x1p-15) + ")";
        }
    }
    return "?";
}

// Sets up the seven results and runs the scans from the shortest to the longest at default
// settings.
std::vector<RoutineAccuracy> measureAccuracy(const AccuracyOptions &options) {
    AccuracyOptions o = options;
    // At least one bin is needed, because the binning divides by the count's bin width and caps at
    // bins - 1.
    o.bins = std::max<std::size_t>(1, o.bins);
    std::string floatDomain =
        (o.floatStride <= 1 ? std::string("every float")
                            : "every " + std::to_string(o.floatStride) + "th float") +
        " in [-" + numberText(o.floatLimit) + ", " + numberText(o.floatLimit) + "]";
    std::string q31Domain =
        o.q31Stride <= 1 ? std::string("every Q31 angle")
                         : "every " + std::to_string(o.q31Stride) +
                               "th Q31 angle + values around 0, +-pi/4, +-pi/2, +-3pi/4, -pi";
    std::vector<RoutineAccuracy> results;
    results.push_back(makeResult("sin_float", NumberFormat::Float, floatDomain, o.bins));
    results.push_back(makeResult("cos_float", NumberFormat::Float, floatDomain, o.bins));
    results.push_back(makeResult("sin_q31", NumberFormat::Q31, q31Domain, o.bins));
    results.push_back(makeResult("cos_q31", NumberFormat::Q31, q31Domain, o.bins));
    results.push_back(makeResult("sin_q15", NumberFormat::Q15, "every Q15 angle", o.bins));
    results.push_back(makeResult("cos_q15", NumberFormat::Q15, "every Q15 angle", o.bins));
    results.push_back(makeResult("custom_output_fcn", NumberFormat::Float, floatDomain, o.bins));
    scanQ15(o, results);
    scanQ31(o, results);
    scanFloat(o, results);
    return results;
}

}  // namespace qsim::analysis
