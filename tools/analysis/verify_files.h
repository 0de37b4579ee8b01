// Files of a verify run in its output folder:
//   verify_summary.csv  one row per mode: agreement, first mismatch, timing, accuracy
//   verify_series.csv   one row per step: t, u, exact value, each mode's y (decimal and bits)
//   verify.mat          the same: t, u, exact, y_<mode> columns and the struct array summary
// (qsim verify --targets names its rows by target and brings a summary of its own).
#ifndef QUILLET_TOOLS_ANALYSIS_VERIFY_FILES_H
#define QUILLET_TOOLS_ANALYSIS_VERIFY_FILES_H

#include <filesystem>
#include <string>
#include <vector>

#include "host/expected.h"
#include "mat_writer.h"
#include "verify_report.h"

namespace qsim::analysis {

// Writes the three files into dir (which must exist): the files written, or why one could not
// be written.
Expected<std::vector<std::filesystem::path>, std::string> writeVerifyFiles(
    const std::filesystem::path &dir, const VerifyReport &report);
// The same with another summary (one row per element) in verify_summary.csv and verify.mat.
Expected<std::vector<std::filesystem::path>, std::string> writeVerifyFiles(
    const std::filesystem::path &dir, const VerifyReport &report,
    const matio::MatStructArray &summary);

// The summary as a MAT struct array (one element per mode), as written to verify.mat.
matio::MatStructArray verifySummaryStruct(const VerifyReport &report);

}  // namespace qsim::analysis

#endif  // QUILLET_TOOLS_ANALYSIS_VERIFY_FILES_H
