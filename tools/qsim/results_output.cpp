#include "results_output.h"

#include <cstdio>
#include <iostream>

namespace qsim::tool {

int writeResults(const std::filesystem::path &dir, const WriteFiles &files, const WritePlot &plot,
                 bool noPlot) {
    std::vector<std::filesystem::path> written;
    std::string error;
    int status = 0;
    if (!files(written, error)) {
        std::cerr << "qsim: error: " << error << "\n";
        status = 1;
    }
    if (!noPlot) {
        std::filesystem::path png;
        if (plot(png, error)) {
            written.push_back(png);
        } else {
            std::cerr << "qsim: error: plot: " << error << "\n";
            status = 1;
        }
    }
    std::printf("results in %s:", dir.string().c_str());
    for (const auto &file : written) std::printf(" %s", file.filename().string().c_str());
    std::printf("\n");
    return status;
}

}  // namespace qsim::tool
