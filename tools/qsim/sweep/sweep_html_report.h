/* qsim sweep-merge --report DIR: the merged sweep as one self-contained page (DIR/report.html),
 * of the same kind as verify's: the verdict, what was swept and where, the result per mode (or
 * the target) with its first differing inputs, and the programs' SHA-256 as the parts recorded
 * them. */
#ifndef QSIM_TOOL_SWEEP_HTML_REPORT_H
#define QSIM_TOOL_SWEEP_HTML_REPORT_H

#include <optional>
#include <string>

#include "sweep_merge.h"

namespace qsim::tool {

std::string sweepReportHtml(const MergedSweep &merged);

// Written whole or not at all; nullopt or the reason.
std::optional<std::string> writeSweepReport(const std::string &dir, const MergedSweep &merged);

}  // namespace qsim::tool

#endif
