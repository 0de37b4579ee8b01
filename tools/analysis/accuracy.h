// Accuracy of the six sine/cosine routines and of the model's output function against double
// precision, over each routine's domain:
//   sin_float, cos_float, custom_output_fcn: every float in [-3.1415927f, 3.1415927f]
//     (about 2.16e9 inputs), error in ULPs of the exact value;
//   sin_q31, cos_q31: every stride-th Q31 angle plus the values around 0, +-pi/4, +-pi/2,
//     +-3pi/4 and -pi (stride 1 = all 2^32), error in LSBs (2^-31);
//   sin_q15, cos_q15: all 65536 Q15 angles, error in LSBs (2^-15).
// The exact value is sin/cos in double of the input angle (Q31 v is v/2^31 * pi radians, Q15
// likewise) and 2 sin(u) + 2 cos(u) for the output function.
#ifndef QUILLET_TOOLS_ANALYSIS_ACCURACY_H
#define QUILLET_TOOLS_ANALYSIS_ACCURACY_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "error_stats.h"
#include "host/expected.h"
#include "progress.h"

namespace qsim::analysis {

enum class NumberFormat { Float, Q31, Q15 };

// Signed error range of the results whose angle falls in one bin.
struct EnvelopeBin {
    double low = 0.0;
    double high = 0.0;
    bool empty = true;
};

struct RoutineAccuracy {
    std::string name;  // "sin_float", ...
    NumberFormat format = NumberFormat::Float;
    std::string domain;  // which inputs were measured
    ErrorStats stats;    // keys are input bit patterns (zero-extended)
    // Signed error (result - exact) per angle bin over [-pi, pi]: absolute for the float
    // routines, in LSBs for the fixed-point ones.
    std::vector<EnvelopeBin> envelope;

    const char *unit() const { return format == NumberFormat::Float ? "ULP" : "LSB"; }
    // The input with these bits in radians, and as text ("1.5707964 (0x3FC90FDB)").
    double angle(std::uint64_t key) const;
    std::string inputText(std::uint64_t key) const;
    // The routine's result at that input (as text with its bits) and the exact value.
    std::string resultText(std::uint64_t key) const;
    double exact(std::uint64_t key) const;
};

struct AccuracyOptions {
    unsigned threads = 0;            // 0 = every core
    std::uint32_t q31Stride = 1024;  // 1 .. 2^31
    std::size_t bins = 1000;         // envelope resolution over [-pi, pi]
    Progress::Style progress = Progress::Style::Auto;
    // The float domain: |x| <= floatLimit, every floatStride-th bit pattern of it (1 = all).
    float floatLimit = 3.14159274f;
    std::uint32_t floatStride = 1;
};

// The seven results, in the order sin_float, cos_float, sin_q31, cos_q31, sin_q15, cos_q15,
// custom_output_fcn.
std::vector<RoutineAccuracy> measureAccuracy(const AccuracyOptions &options);

void printAccuracyTable(std::FILE *out, const std::vector<RoutineAccuracy> &results);

// accuracy.csv (the table, with the result and exact value at each maximum) and accuracy.mat
// (struct array "accuracy" with the same fields plus each envelope): the files written, or why one
// could not be written.
Expected<std::vector<std::filesystem::path>, std::string> writeAccuracyFiles(
    const std::filesystem::path &dir, const std::vector<RoutineAccuracy> &results);

// accuracy.png: one panel per routine, the error envelope against the angle.
Expected<std::filesystem::path, std::string> writeAccuracyPlot(
    const std::filesystem::path &dir, const std::vector<RoutineAccuracy> &results);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_ACCURACY_H
