/* qsim accuracy: the error of the six sine/cosine routines and of the model's output function
 * against double precision over their domains. */
#ifndef QUILLET_TOOLS_QSIM_ACCURACY_COMMAND_H
#define QUILLET_TOOLS_QSIM_ACCURACY_COMMAND_H

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

namespace qsim::tool {

struct AccuracyCommandOptions {
    unsigned threads = 0;            // 0 = every core
    std::uint32_t q31Stride = 1024;  // every n-th Q31 angle (1 = all 2^32)
    std::uint32_t floatStride = 1;   // every n-th float in [-pi, pi] (1 = all)
    std::string outputDir;           // empty = qsim-accuracy-<timestamp>
    bool noPlot = false;             // --no-plot: skip the PNG
    std::string json;                // --json: the table as JSON ("" = not written)
};

CLI::App *addAccuracyCommand(CLI::App &app, AccuracyCommandOptions &opts);
// Answers the exit status: 0 measured and written, 1 a file or the plot failed.
int accuracyCommand(const AccuracyCommandOptions &opts);

}  // namespace qsim::tool

#endif
