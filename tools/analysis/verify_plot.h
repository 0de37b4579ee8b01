// The picture of a verify run (verify.png, drawn by gnuplot from verify_plot.dat and
// verify.gp in the output folder), four panels:
//   output y against t, every mode overlaid on the direct call and the exact function;
//   y against u, the same overlaid (the shape of the function over the input range);
//   error y - (2 sin u + 2 cos u) against t, per mode;
//   difference from the direct call in ULPs against t, per mode (flat zero when bit-identical).
// With one difference panel per row (qsim verify --targets, where the targets' differences
// would hide one another in one panel), the error panel gives way to them.
#ifndef QUILLET_TOOLS_ANALYSIS_VERIFY_PLOT_H
#define QUILLET_TOOLS_ANALYSIS_VERIFY_PLOT_H

#include <filesystem>
#include <string>

#include "host/expected.h"
#include "verify_report.h"

namespace qsim::analysis {

enum class DifferencePanels { Shared, PerRow };

// Writes the data and script and runs gnuplot: the image's path, or why a step failed.
Expected<std::filesystem::path, std::string> writeVerifyPlot(
    const std::filesystem::path &dir, const VerifyReport &report,
    DifferencePanels panels = DifferencePanels::Shared);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_VERIFY_PLOT_H
