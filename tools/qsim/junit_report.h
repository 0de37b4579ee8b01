/* qsim verify --junit: the verification as JUnit XML, one test case per mode and target, so
 * that a CI server lists it among its tests. */
#ifndef QSIM_TOOL_JUNIT_REPORT_H
#define QSIM_TOOL_JUNIT_REPORT_H

#include <optional>
#include <string>

#include "verify_report.h"

namespace qsim::tool {

std::string junitXml(const qsim::analysis::VerifyReport &report);

// Written whole or not at all; nullopt or the reason.
std::optional<std::string> writeJunit(const std::string &path,
                                      const qsim::analysis::VerifyReport &report);

}  // namespace qsim::tool

#endif
