// Where the built programs and libraries look for the libraries they load. The dynamic loader
// searches an empty or relative RUNPATH/RPATH entry from the process's working folder, so such
// an entry lets whoever can write the folder a victim runs qsim in (/tmp, a shared project
// folder) run code as the victim. Every entry must be an absolute folder or start at $ORIGIN.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "process_runner.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using qsim::testing::ProcessResult;
using qsim::testing::runProcess;
using qsim::testing::TempFolder;

const char *const kMarker = "planted_library_ran";

// Whether a search-path entry names a fixed place: an absolute folder or one from $ORIGIN.
bool fixedSearchEntry(const std::string &entry) {
    return entry.starts_with('/') || entry == "$ORIGIN" || entry.starts_with("$ORIGIN/") ||
           entry == "${ORIGIN}" || entry.starts_with("${ORIGIN}/");
}

TEST(LibrarySearch, OnlyAbsoluteAndOriginEntriesAreFixed) {
    const struct {
        const char *entry;
        bool fixed;
    } cases[] = {
        {"", false},          {".", false},      {"lib", false},           {"./lib", false},
        {"$ORIGINAL", false}, {"$ORIGIN", true}, {"$ORIGIN/../lib", true}, {"${ORIGIN}/lib", true},
        {"/usr/lib", true}};
    for (const auto &c : cases) EXPECT_EQ(fixedSearchEntry(c.entry), c.fixed) << c.entry;
}

// The RUNPATH and RPATH entries of an ELF file, from readelf's view of its dynamic section
// ("Library runpath: [a:b:]"), each entry as written (empty ones included).
std::vector<std::string> searchEntries(const std::string &readelfOutput) {
    std::vector<std::string> entries;
    std::size_t at = 0;
    while ((at = readelfOutput.find("Library r", at)) != std::string::npos) {
        const std::size_t open = readelfOutput.find('[', at);
        const std::size_t close = readelfOutput.find(']', open);
        if (open == std::string::npos || close == std::string::npos) break;
        const std::string path = readelfOutput.substr(open + 1, close - open - 1);
        std::size_t start = 0;
        for (std::size_t colon; (colon = path.find(':', start)) != std::string::npos;
             start = colon + 1)
            entries.push_back(path.substr(start, colon - start));
        entries.push_back(path.substr(start));
        at = close;
    }
    return entries;
}

bool isElf(const fs::path &file) {
    char magic[4] = {};
    std::ifstream(file, std::ios::binary).read(magic, sizeof magic);
    return std::equal(magic, magic + 4,
                      "\x7f"
                      "ELF");
}

TEST(LibrarySearch, EveryBuiltElfSearchesOnlyFixedFolders) {
    const fs::path bin = fs::path(ROBUSTNESS_QSIM).parent_path();
    int scanned = 0;
    bool sawQsim = false;
    for (const auto &entry : fs::directory_iterator(bin)) {
        if (!entry.is_regular_file() || !isElf(entry.path())) continue;
        const ProcessResult dynamic = runProcess(ROBUSTNESS_READELF, {"-d", entry.path().string()});
        ASSERT_EQ(dynamic.exitCode, 0) << "readelf -d " << entry.path() << ": " << dynamic.err;
        std::string loose;
        for (const std::string &dir : searchEntries(dynamic.out))
            if (!fixedSearchEntry(dir)) loose += " '" + dir + "'";
        EXPECT_EQ(loose, "") << entry.path().filename()
                             << " searches these folders from the working folder";
        ++scanned;
        sawQsim = sawQsim || entry.path().filename() == "qsim";
    }
    EXPECT_TRUE(sawQsim) << "qsim is not in " << bin;
    EXPECT_GT(scanned, 1);
}

// The names the loader looked for, from its trace (LD_DEBUG=libs: "find library=NAME [0]").
std::set<std::string> librariesSearched(const std::string &trace) {
    std::set<std::string> names;
    const std::string key = "find library=";
    for (std::size_t at = 0; (at = trace.find(key, at)) != std::string::npos;) {
        at += key.size();
        names.insert(trace.substr(at, trace.find_first_of(" \n", at) - at));
    }
    return names;
}

// qsim, run in a folder that holds a planted library under the name of one library the same
// run looks for, does not load it (and still works), for every name it looks for.
TEST(LibrarySearch, QsimLoadsNoLibraryFromItsWorkingFolder) {
    const std::vector<std::vector<std::string>> runs = {
        {"--help"},
        {"run", "--stop-time", "0.01", "--output", "y.mat"},
    };
    for (const auto &args : runs) {
        TempFolder traced;
        const ProcessResult trace =
            runProcess(ROBUSTNESS_QSIM, args, {"LD_DEBUG=libs"}, 120, traced.path().string());
        ASSERT_EQ(trace.exitCode, 0) << trace.err;
        const std::set<std::string> names = librariesSearched(trace.err);
        ASSERT_TRUE(names.contains("libstdc++.so.6"))
            << "no loader trace: " << trace.err.substr(0, 400);

        for (const std::string &name : names) {
            SCOPED_TRACE("qsim " + args[0] + " with " + name + " planted");
            TempFolder shared;
            fs::copy_file(ROBUSTNESS_PLANTED_LIBRARY, shared.path() / name);
            const ProcessResult r =
                runProcess(ROBUSTNESS_QSIM, args, {}, 120, shared.path().string());
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_FALSE(fs::exists(shared.path() / kMarker))
                << "the library planted in the working folder was loaded";
        }
    }
}

}  // namespace
