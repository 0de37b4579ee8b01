/* qsim verify --junit: the verification as JUnit XML, one test case per mode and target, so
 * that a CI server lists it among its tests. */
#ifndef QSIM_TOOL_JUNIT_REPORT_H
#define QSIM_TOOL_JUNIT_REPORT_H

#include <optional>
#include <string>
#include <vector>

#include "verify_report.h"

namespace qsim::tool {

// One test case: a failure (a verdict against it) or an error (it did not run), or neither.
struct JunitCase {
    std::string classname;  // qsim.verify.<target>
    std::string name;       // the mode
    double seconds = 0.0;
    std::optional<std::string> failure;
    std::optional<std::string> error;
};

// The cases in one test suite of that name, inside <testsuites name="suites">.
std::string junitXml(const std::string &suite, const std::vector<JunitCase> &cases,
                     const std::string &suites = "qsim verify");

std::string junitXml(const qsim::analysis::VerifyReport &report);

// Written whole or not at all; nullopt or the reason.
std::optional<std::string> writeJunit(const std::string &path, const std::string &xml);

}  // namespace qsim::tool

#endif
