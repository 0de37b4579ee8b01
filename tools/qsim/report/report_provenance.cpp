/*
 * Gathers what is needed to trace a report back to its origin: labelled facts on the build,
 * machine, time and command line, then a digest for each file used. The command line comes from
 * the copy that setCommandLine stored, so that must have been called first. A fact or digest that
 * cannot be had does not stop the rest.
 */
#include "report_provenance.h"

#include <sys/utsname.h>

#include "file_digest.h"
#include "summary_json.h"
#include "version_info.h"

namespace qsim::tool {

// Joins the arguments with blanks, quoting each one that is empty or holds a character outside the
// plain set; an empty argument becomes '' and so keeps its place.
std::string shellCommandLine(const std::vector<std::string> &args) {
    std::string line;
    for (const std::string &arg : args) {
        if (!line.empty()) line += ' ';
        bool plain = !arg.empty();
        for (char c : arg) {
            const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') ||
                              std::string_view("_-+=./:,@%").find(c) != std::string_view::npos;
            plain = plain && safe;
        }
        if (plain) {
            line += arg;
            continue;
        }
        line += '\'';
        // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
        // quote added and the quoting opened again: it's becomes 'it'\''s'.
        for (char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

Provenance collectProvenance(const std::vector<UsedFile> &files) {
    Provenance p;
    const VersionInfo &v = versionInfo();
    p.facts = {{"qsim", v.version + " (commit " + v.commit + ", " + v.buildType + " build)"},
               {"compiler", v.compiler},
               {"C flags", v.cFlags}};
    for (const auto &[name, flags] : v.deliverableFlags)
        p.facts.emplace_back(name + " flags", flags.empty() ? "(not built)" : flags);
    struct utsname machine {};
    // If uname fails, the machine is simply missing from the facts.
    if (uname(&machine) == 0) {
        p.facts.emplace_back("machine", std::string(machine.sysname) + " " + machine.release + " " +
                                            machine.version + " " + machine.machine + ", host " +
                                            machine.nodename);
    }
    p.facts.emplace_back("date (UTC)", utcTimestamp());
    p.facts.emplace_back("command line", shellCommandLine(commandLine()));
    for (const UsedFile &file : files) {
        // A file used in several roles is listed once, with each role.
        FileDigest *seen = nullptr;
        // Files without a path never match each other, so each one not found keeps an entry under
        // its own role. The pointer is used only before the next push_back, which may move the
        // entries.
        for (FileDigest &d : p.files)
            if (!file.path.empty() && d.file.path == file.path) seen = &d;
        if (seen) {
            // The roles "input" and then "XIL application" for one path give "input; XIL
            // application"; giving the same role again adds nothing.
            if (seen->file.role.find(file.role) == std::string::npos)
                seen->file.role += "; " + file.role;
            continue;
        }
        // The digest is computed now, at the time of the report, and a failure is kept as text
        // beside the file.
        FileDigest d{file, "", ""};
        if (file.path.empty()) {
            d.error = "not found";
        } else {
            auto digest = files::sha256File(file.path);
            if (digest.ok())
                d.sha256 = digest.value().hex;
            else
                d.error = digest.error();
        }
        p.files.push_back(std::move(d));
    }
    return p;
}

}  // namespace qsim::tool
