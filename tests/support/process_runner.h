/* Runs a program with arguments, capturing its standard output and error, with a bounded
 * wait (the child is killed past it). */
#ifndef QUILLET_TESTS_SUPPORT_PROCESS_RUNNER_H
#define QUILLET_TESTS_SUPPORT_PROCESS_RUNNER_H

#include <string>
#include <vector>

namespace qsim::testing {

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;  // ends with a line saying so when the program was killed at the deadline
};

// extraEnv's NAME=value entries replace or add to this process's environment; the program
// runs in workingFolder (empty: this process's working folder).
ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extraEnv = {}, int timeoutSeconds = 120,
                         const std::string &workingFolder = "");

}  // namespace qsim::testing

#endif
