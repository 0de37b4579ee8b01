/*
 * Runs the callbacks that produce a command's output files and turns their outcomes into an exit
 * status. Both functions work alike and share no state: a failed step is logged and does not stop
 * the steps after it, and once the status is kExitFailed no later success clears it. The plot is
 * the exception, as its failure leaves the status alone.
 */
#include "results_output.h"

#include <cstdio>
#include <iostream>

#include "exit_status.h"
#include "junit_report.h"
#include "log.h"
#include "summary_json.h"

namespace qsim::tool {

int writeResults(const std::filesystem::path &dir, const WriteFiles &files, const WritePlot &plot,
                 bool noPlot) {
    std::vector<std::filesystem::path> written;
    int status = kExitSuccess;
    if (auto made = files(); made.ok()) {
        written = std::move(made).value();
    } else {
        log::error(made.error());
        status = kExitFailed;
    }
    if (!noPlot) {
        // The plot is an illustration: without it the results and the verdict stand.
        if (auto png = plot(); png.ok())
            written.push_back(png.value());
        else
            log::warning("no plot: " + png.error() + " (--no-plot leaves the plot out)");
    }
    // Printed after a failure too: if files() failed but the plot was drawn, the line names only
    // the plot.
    std::printf("results in %s:", log::shown(dir.string()).c_str());
    for (const auto &file : written)
        std::printf(" %s", log::shown(file.filename().string()).c_str());
    std::printf("\n");
    return status;
}

int writeVerifyReports(const std::string &jsonPath,
                       const std::function<nlohmann::ordered_json()> &summary,
                       const std::string &junitPath, const std::function<std::string()> &junit) {
    int status = kExitSuccess;
    if (!jsonPath.empty()) {
        if (auto e = writeSummary(jsonPath, summary())) {
            log::error(*e);
            status = kExitFailed;
        }
    }
    if (!junitPath.empty()) {
        if (auto e = writeJunit(junitPath, junit())) {
            log::error(*e);
            status = kExitFailed;
        }
    }
    return status;
}

}  // namespace qsim::tool
