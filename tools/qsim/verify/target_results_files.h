/* The files of qsim verify --targets, as the modes' verify writes them: one summary row per
 * target (verify_summary.csv and the summary in verify.mat), the series of every target beside
 * the direct call, the --json summary and the --junit test cases. */
#ifndef QUILLET_TOOLS_QSIM_TARGET_RESULTS_FILES_H
#define QUILLET_TOOLS_QSIM_TARGET_RESULTS_FILES_H

#include <nlohmann/json.hpp>

#include <string>

#include "mat_writer.h"
#include "target_results.h"
#include "verify_report.h"

namespace qsim::tool {

// One element per row: mode, target, kind, status, difference, accepted, the counts, the first
// difference (value first, else NaN) and the timing.
qsim::matio::MatStructArray targetsSummaryStruct(const TargetResults &results);

// The direct call and every row that ran, named by target ("sil" for native SIL), for the series
// files and the plot.
qsim::analysis::VerifyReport targetsSeries(const TargetResults &results);

// The --json summary (command "verify", one entry of "modes" per row, direct call first).
nlohmann::ordered_json targetsSummaryJson(const TargetResults &results);

// JUnit XML: one test case per row, the first difference as the failure text.
std::string targetsJunitXml(const TargetResults &results);

}  // namespace qsim::tool

#endif
