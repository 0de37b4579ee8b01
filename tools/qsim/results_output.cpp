/*
 * Runs the callbacks that produce a command's files and turns what they report into log messages
 * and a status of 0 or 1. A failure does not stop the work after it: the plot is still tried when
 * the result files failed, and the JUnit report when the JSON one did.
 */
#include "results_output.h"

#include <cstdio>
#include <iostream>

#include "junit_report.h"
#include "log.h"
#include "summary_json.h"

namespace qsim::tool {

int writeResults(const std::filesystem::path &dir, const WriteFiles &files, const WritePlot &plot,
                 bool noPlot) {
    std::vector<std::filesystem::path> written;
    std::string error;
    int status = 0;
    if (!files(written, error)) {
        log::error(error);
        status = 1;
    }
    if (!noPlot) {
        // The plot is an illustration: without it the results and the verdict stand.
        std::filesystem::path png;
        std::string why;
        if (plot(png, why)) {
            written.push_back(png);
        } else {
            log::warning("no plot: " + why + " (--no-plot leaves the plot out)");
        }
    }
    std::printf("results in %s:", dir.string().c_str());
    // The callback fills the list itself, so paths it added before failing are named here too.
    for (const auto &file : written) std::printf(" %s", file.filename().string().c_str());
    std::printf("\n");
    return status;
}

// An empty path skips its report, and the callback that would build the content is then not
// called.
int writeVerifyReports(const std::string &jsonPath,
                       const std::function<nlohmann::ordered_json()> &summary,
                       const std::string &junitPath, const std::function<std::string()> &junit) {
    int status = 0;
    if (!jsonPath.empty()) {
        if (auto e = writeSummary(jsonPath, summary())) {
            log::error(*e);
            status = 1;
        }
    }
    if (!junitPath.empty()) {
        if (auto e = writeJunit(junitPath, junit())) {
            log::error(*e);
            status = 1;
        }
    }
    return status;
}

}  // namespace qsim::tool
