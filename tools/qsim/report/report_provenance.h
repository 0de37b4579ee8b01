/* Where a report's results come from: this qsim's build, the files the run used with their
 * SHA-256, the machine, the time and the command line. */
#ifndef QUILLET_TOOLS_QSIM_REPORT_PROVENANCE_H
#define QUILLET_TOOLS_QSIM_REPORT_PROVENANCE_H

#include <string>
#include <utility>
#include <vector>

namespace qsim::tool {

// A file the results depend on.
struct UsedFile {
    std::string role;  // "plug-in for normal", "XIL application", "input", ...
    std::string path;  // empty when the run could not find it
};

struct FileDigest {
    UsedFile file;
    std::string sha256;  // 64 hex digits, or empty
    std::string error;   // why there is no digest
};

struct Provenance {
    std::vector<std::pair<std::string, std::string>> facts;  // label, value; in display order
    std::vector<FileDigest> files;
};

// The provenance now: build and version facts, machine (uname), UTC date, command line, and the
// digest of each file (each file once, in the order given, with every role it was given).
Provenance collectProvenance(const std::vector<UsedFile> &files);

// The command line as it can be typed again: arguments with blanks or shell characters quoted.
std::string shellCommandLine(const std::vector<std::string> &args);

}  // namespace qsim::tool

#endif
