/* What the HTML report shows of a verify run over the modes, or over PIL targets. */
#ifndef QUILLET_TOOLS_QSIM_REPORT_CONTENT_H
#define QUILLET_TOOLS_QSIM_REPORT_CONTENT_H

#include <string>
#include <vector>

#include "host/engine.h"
#include "html_report.h"
#include "target_results.h"
#include "verify_report.h"

namespace qsim::tool {

// The run's settings as the report states them.
struct ReportRun {
    std::string input;     // the input file, "" for the built-in stimulus
    std::string protocol;  // the SIL transport
    SimulationOptions sim;
    long long steps = 0;          // steps run (compared steps may be fewer)
    std::vector<UsedFile> files;  // plug-ins and programs used, the input added here
};

// compared: the run's step of each of the report's steps.
ReportContent modesReportContent(const qsim::analysis::VerifyReport &report, ReportRun run,
                                 const std::vector<int64_t> &compared);
ReportContent targetsReportContent(const TargetResults &results, ReportRun run);

}  // namespace qsim::tool

#endif
