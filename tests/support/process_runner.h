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
    std::string err;
};

ProcessResult runProcess(const std::string &program, const std::vector<std::string> &args,
                         const std::vector<std::string> &extraEnv = {}, int timeoutSeconds = 120);

}  // namespace qsim::testing

#endif
