// A private temporary folder of a test's own: made in TMPDIR (or /tmp when TMPDIR is unset or
// empty), open to this user alone (mkdtemp), and removed with everything in it when the object
// goes. Tests that start programs hand it to them as their TMPDIR, so that whatever those
// programs leave behind goes with it. Header only: the benchmarks use it too.
#ifndef QUILLET_TESTS_SUPPORT_TEMP_FOLDER_H
#define QUILLET_TESTS_SUPPORT_TEMP_FOLDER_H

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qsim::testing {

// Where temporary files go: TMPDIR when it is set and not empty, else /tmp.
inline std::filesystem::path temporaryRoot() {
    const char *dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

class TempFolder {
public:
    // Makes <temporaryRoot()>/<stem>_XXXXXX; throws std::runtime_error naming the folder and
    // the reason when it cannot.
    explicit TempFolder(const std::string &stem = "quillet_test") {
        std::string pattern = (temporaryRoot() / (stem + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make the temporary folder " + pattern + ": " +
                                     std::strerror(errno));
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    // The path of name in the folder, as text for command lines.
    std::string file(const std::string &name) const { return (path_ / name).string(); }
    // Writes text to the file name in the folder.
    void write(const std::string &name, const std::string &text) const {
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    // The names of what is in the folder, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator(path_, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace qsim::testing

#endif  // QUILLET_TESTS_SUPPORT_TEMP_FOLDER_H
