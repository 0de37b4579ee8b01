/* The verdict over every target. */
#include "target_results.h"

namespace qsim::tool {

// Each row adds to at most one counter, and an identical row adds to none. A row that failed
// midway has not run every step either, so failed is tested before ran; the other order would
// count it as not run.
std::string targetsVerdictText(const TargetResults &results) {
    size_t notRun = 0, failed = 0, nanOnly = 0, differ = 0, incomplete = 0;
    for (const TargetRow &row : results.rows) {
        if (row.failed)
            ++failed;
        else if (!row.ran)
            ++notRun;
        else if (row.verdict.kind == TargetVerdict::Kind::NanOnly)
            ++nanOnly;
        else if (row.verdict.kind == TargetVerdict::Kind::Value)
            ++differ;
        else if (row.verdict.kind == TargetVerdict::Kind::Incomplete)
            ++incomplete;
    }
    if (results.allAccepted()) {
        return results.nanAny && nanOnly > 0
                   ? "every target matches the direct call; " + std::to_string(nanOnly) +
                         " differ only in NaN sign or payload, accepted by --nan-policy any"
                   : "every target matches the direct call bit for bit";
    }
    std::string verdict = "NOT every target matches the direct call bit for bit:";
    if (differ > 0) verdict += " " + std::to_string(differ) + " differ in value;";
    // Under --nan-policy any these rows are accepted, so they are not listed among the reasons.
    if (nanOnly > 0 && !results.nanAny)
        verdict += " " + std::to_string(nanOnly) +
                   " differ only in NaN sign or payload (--nan-policy any accepts those);";
    if (incomplete > 0)
        verdict += " " + std::to_string(incomplete) + " returned fewer outputs than steps;";
    if (failed > 0) verdict += " " + std::to_string(failed) + " failed before the last step;";
    if (notRun > 0) verdict += " " + std::to_string(notRun) + " not run;";
    // Drops the trailing separator: 2 value rows and 1 not run end in "2 differ in value; 1 not
    // run". With no rows at all nothing was appended, and the colon goes instead.
    verdict.pop_back();
    return verdict;
}

}  // namespace qsim::tool
