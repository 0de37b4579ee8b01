// Running the real qsim in a folder, for the tests of its commands and result files, through the
// shared process runner (bounded wait, the given environment entries replacing inherited ones).
#ifndef QUILLET_TESTS_QSIM_QSIM_RUNNER_H
#define QUILLET_TESTS_QSIM_QSIM_RUNNER_H

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "build_pieces.h"
#include "process_runner.h"

namespace qsim::analysis::testing {

namespace fs = std::filesystem;
using qsim::testing::ProcessResult;

inline const fs::path kQsim = QSIM_EXECUTABLE;

// Runs qsim with args in dir, with extra environment entries; waits at most timeout.
inline ProcessResult run_qsim(const std::vector<std::string> &args, const fs::path &dir,
                              const std::vector<std::string> &env_extra = {},
                              std::chrono::seconds timeout = std::chrono::seconds(120)) {
    return qsim::testing::runProcess(kQsim.string(), args, env_extra,
                                     static_cast<int>(timeout.count()), dir.string());
}

// The first of the modes' plug-ins and the SIL companions missing beside qsim, or "".
inline std::string missing_companion(bool sil = true) {
    std::vector<const char *> files{"Orrery.so", "Quillet_msf.so"};
    if (sil) files.insert(files.end(), {"Quillet_ssf.so", "Quillet", "librtiostream_tcpip.so"});
    for (const char *file : files) {
        if (!fs::exists(kQsim.parent_path() / file)) return file;
    }
    return "";
}

// Skips the test (from the test body), saying which piece is missing, when a plug-in or
// companion is not in the build; fails it instead in CI.
#define SKIP_UNLESS_BUILT(...)                                                                 \
    do {                                                                                       \
        const std::string missing = ::qsim::analysis::testing::missing_companion(__VA_ARGS__); \
        if (!missing.empty())                                                                  \
            SKIP_OR_FAIL_IN_CI(missing + " is not in the build (" +                            \
                               ::qsim::analysis::testing::kQsim.parent_path().string() + ")"); \
    } while (0)

inline std::string line_of(const std::string &text, const std::string &start) {
    std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    std::size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

}  // namespace qsim::analysis::testing

#endif  // QUILLET_TESTS_QSIM_QSIM_RUNNER_H
