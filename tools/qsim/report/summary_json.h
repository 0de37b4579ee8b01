/* The machine-readable summaries of --json: the same figures as the tables, one JSON object
 * per command, schema "qsim-summary" version kSummarySchemaVersion (docs/json-summary.md). */
#ifndef QSIM_TOOL_SUMMARY_JSON_H
#define QSIM_TOOL_SUMMARY_JSON_H

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "accuracy.h"
#include "sweep.h"
#include "verify_report.h"

namespace qsim::tool {

inline constexpr int kSummarySchemaVersion = 2;

// The command line qsim was started with (kept by main for the summaries and reports).
void setCommandLine(int argc, char **argv);
const std::vector<std::string> &commandLine();

// The time now in UTC, ISO 8601: "2026-12-22T09:29:17Z".
std::string utcTimestamp();

// The envelope every summary starts with: schema, version, command, qsim, created, command line.
nlohmann::ordered_json summaryHeader(const std::string &command);

struct RunFigures {
    std::string mode;
    std::string protocol;  // sil only
    std::string input;     // file, or "" for the built-in stimulus
    std::string output;    // file, "-", or ""
    double startTime = 0.0, stopTime = 0.0, stepSize = 0.0;
    int64_t steps = 0;
    double wallSeconds = 0.0;
    bool started = false;              // the block was loaded and its registration began
    std::optional<std::string> error;  // why the run failed
};
nlohmann::ordered_json runSummary(const RunFigures &run);

// Each mode's row carries its target ("host" for normal, modelref and sil).
nlohmann::ordered_json verifySummary(const qsim::analysis::VerifyReport &report,
                                     const std::string &input, const std::string &protocol);
nlohmann::ordered_json sweepSummary(const qsim::analysis::SweepReport &report);
nlohmann::ordered_json accuracySummary(const std::vector<qsim::analysis::RoutineAccuracy> &results,
                                       double wallSeconds, unsigned threads);

// Writes the summary to path whole (or not at all); nullopt or the reason.
std::optional<std::string> writeSummary(const std::string &path,
                                        const nlohmann::ordered_json &summary);

}  // namespace qsim::tool

#endif
