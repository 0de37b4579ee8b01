// Files of a verify run in its output folder:
//   verify_summary.csv  one row per mode: agreement, first mismatch, timing, accuracy
//   verify_series.csv   one row per step: t, u, exact value, each mode's y (decimal and bits)
//   verify.mat          the same: t, u, exact, y_<mode> columns and the struct array summary
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mat_writer.h"
#include "verify_report.h"

namespace quillet::analysis {

// Writes the three files into dir (which must exist); appends each file written to written.
// False with error set when a file cannot be written.
bool write_verify_files(const std::filesystem::path &dir, const VerifyReport &report,
                        std::vector<std::filesystem::path> &written, std::string &error);

// The summary as a MAT struct array (one element per mode), as written to verify.mat.
MatStructArray verify_summary_struct(const VerifyReport &report);

}  // namespace quillet::analysis
