/* The report's plots as inline SVG: output against time, difference from the direct call in
 * ULPs (with a dot on every differing step), and error against the exact function. */
#ifndef QUILLET_TOOLS_QSIM_REPORT_PLOTS_H
#define QUILLET_TOOLS_QSIM_REPORT_PLOTS_H

#include <string>
#include <vector>

#include "html_report.h"

namespace qsim::tool {

std::vector<std::string> reportPlots(const ReportContent &content);

}  // namespace qsim::tool

#endif
