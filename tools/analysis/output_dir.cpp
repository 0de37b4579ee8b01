/*
 * Settles where results go: a folder the caller names is reused or created, otherwise a fresh one
 * is made under a time-stamped name.
 */
#include "output_dir.h"

#include <ctime>
#include <system_error>

namespace qsim::analysis {

Expected<std::filesystem::path, std::string> makeOutputDir(const std::string &requested,
                                                           const std::string &command) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!requested.empty()) {
        fs::path dir(requested);
        fs::create_directories(dir, ec);
        // The return value of create_directories is no test, since it is false for a folder that
        // already exists; ec and the type check decide.
        if (ec || !fs::is_directory(dir)) {
            return "cannot create output folder '" + requested +
                   "': " + (ec ? ec.message() : std::string("not a directory"));
        }
        return dir;
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = "qsim-" + command + "-" + stamp;
    // The first try is the bare name, later ones end in -2 to -999. Creating the folder is itself
    // the test for a free name, so two runs in the same second cannot share one.
    for (int n = 1; n < 1000; ++n) {
        fs::path dir = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        // create_directory reports false for an existing folder: try the next name.
        if (fs::create_directory(dir, ec)) return dir;
        if (ec) {
            return "cannot create output folder '" + dir.string() + "': " + ec.message();
        }
    }
    return "cannot find a free name for the output folder '" + base + "'";
}

}  // namespace qsim::analysis
