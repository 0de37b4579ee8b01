/*
 * Turns a merged sweep into a single HTML report page. writeSweepReport makes the folder, then has
 * sweepReportHtml build the page from a verdict, two sections and the provenance, and hands the
 * text to the atomic writer. The flag onTarget decides which half of MergedSweep is read: setup
 * and target for an on-target sweep, modes for the others. Nothing is measured or hashed here; the
 * figures and digests are those the merge gathered from the parts.
 */
#include "sweep_html_report.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "atomic_file.h"
#include "html_report.h"
#include "text_format.h"
#include "ulp.h"

namespace qsim::tool {

namespace qa = qsim::analysis;

namespace {

std::string count(std::uint64_t n) { return std::to_string(n); }

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// The pattern comes with its value because the number alone cannot tell two NaN payloads apart;
// pattern 3f800000, for instance, is the float 1.
std::string bits(std::uint32_t b) {
    return qa::hex32(b) + " (" + numberText(qa::floatFromBits(b)) + ")";
}

std::string sweptSection(const MergedSweep &m) {
    std::vector<std::vector<std::string>> rows;
    if (m.onTarget) {
        rows.push_back({"target", m.setup.target});
        rows.push_back({"inputs", "bit patterns " + qa::hex32(m.setup.first) + ".." +
                                      qa::hex32(m.setup.last)});
        rows.push_back({"NaN policy", m.nanAccepted ? "any (NaN-only differences pass)" : "exact"});
    } else {
        rows.push_back({"inputs", m.modes.inputs});
        std::string modes;
        for (const auto &mode : m.modes.modes) modes += (modes.empty() ? "" : ", ") + mode.name;
        rows.push_back({"modes", modes});
    }
    std::string hosts, files;
    for (const std::string &h : m.hosts) hosts += (hosts.empty() ? "" : ", ") + h;
    for (const std::string &f : m.files) files += (files.empty() ? "" : ", ") + f;
    // "every one once" holds because mergeSweepParts refuses a set with a missing or repeated
    // part.
    rows.push_back({"parts", std::to_string(m.parts) + " (every one once)"});
    rows.push_back({"machines", hosts});
    rows.push_back({"part files", files});
    // These are sums over the parts, not elapsed time: four parts of 60 s run side by side show as
    // 240.00 s.
    rows.push_back({"time, the parts' added up",
                    "wall " + seconds(m.wallSeconds) + ", CPU " + seconds(m.cpuSeconds)});
    return "<h2>What was swept</h2>\n" + htmlTable({}, rows);
}

std::string resultSection(const MergedSweep &m) {
    std::string out = "<h2>Result</h2>\n";
    if (m.onTarget) {
        const TargetSweepResult &r = m.target;
        out += htmlTable({"target", "inputs", "bit-identical", "NaN sign or payload only",
                          "differ in value", "status"},
                         {{m.setup.target, count(r.inputs), count(r.identical()), count(r.nanOnly),
                           count(r.value), r.complete ? "complete" : "incomplete: " + r.error}});
        // Value differences are listed before NaN-only ones. mergeTarget keeps at most five of
        // each, so the table has ten rows at most.
        std::vector<std::vector<std::string>> rows;
        for (const auto *list : {&r.valueExamples, &r.nanExamples})
            for (const auto &d : *list)
                rows.push_back({list == &r.valueExamples ? "value" : "NaN only", bits(d.input),
                                bits(d.expected), bits(d.actual)});
        out += "<h2>First differing inputs</h2>\n";
        out += rows.empty() ? "<p>none: every output is the host's bit for bit</p>\n"
                            : htmlTable({"kind", "input", "host (direct call)", "target"}, rows);
        return out;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto &mode : m.modes.modes) {
        // The bit-identical column is derived: 1000 inputs with 3 mismatches give 997.
        rows.push_back({mode.name, count(mode.inputs), count(mode.inputs - mode.mismatches),
                        count(mode.nanOnly), count(mode.valueMismatches()),
                        mode.ok ? "complete" : "FAILED: " + mode.error});
    }
    out += htmlTable({"mode", "inputs", "bit-identical", "NaN sign or payload only",
                      "differ in value", "status"},
                     rows);
    // The same vector now collects the examples, so it may be cleared only after the result table
    // has been built from it.
    rows.clear();
    for (const auto &mode : m.modes.modes)
        for (const auto &d : mode.first)
            rows.push_back({mode.name, count(d.index), bits(d.inputBits), bits(d.expectedBits),
                            bits(d.actualBits)});
    out += "<h2>First differing inputs</h2>\n";
    out += rows.empty() ? "<p>none: every mode matches the direct call bit for bit</p>\n"
                        : htmlTable({"mode", "input index", "input", "direct call", "mode"}, rows);
    return out;
}

// The provenance as the parts recorded it (the same in every part).
Provenance partsProvenance(const MergedSweep &m) {
    Provenance p;
    p.facts.emplace_back("definition", m.definition.dump());
    // Merging compares roles and digests but not paths, so the paths shown are those of the first
    // part.
    for (const auto &f : m.provenance) {
        FileDigest d;
        d.file.role = f.value("role", "");
        d.file.path = f.value("path", "");
        // A missing or null digest is skipped, since assigning a JSON null to a string would
        // throw; the recorded error, if there is one, then stands in the entry.
        if (f.contains("sha256") && f["sha256"].is_string()) d.sha256 = f["sha256"];
        if (f.contains("error") && f["error"].is_string()) d.error = f["error"];
        p.files.push_back(std::move(d));
    }
    return p;
}

}  // namespace

std::string sweepReportHtml(const MergedSweep &m) {
    const bool pass = m.status() == 0;
    // Only one of the two sources contributes: an on-target merge leaves the mode list empty, and
    // otherwise the count starts at 0 and adds up over the modes.
    std::uint64_t nanOnly = m.onTarget ? m.target.nanOnly : 0;
    for (const auto &mode : m.modes.modes) nanOnly += mode.nanOnly;
    const std::string verdict =
        !pass          ? "MISMATCH or FAILURE: see the result below"
        : nanOnly == 0 ? "every input's output matches the direct call bit for bit"
                       : "every input's output matches the direct call but " + count(nanOnly) +
                             " that differ only in NaN sign or payload (accepted: --nan-policy "
                             "any)";
    return reportPage("qsim sweep-merge", pass, verdict, sweptSection(m) + resultSection(m),
                      partsProvenance(m));
}

std::optional<std::string> writeSweepReport(const std::string &dir, const MergedSweep &m) {
    // With an error code the call reports failure without throwing, and a folder that already
    // exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "--report: cannot create '" + dir + "': " + ec.message();
    return files::writeFileAtomically(htmlReportPath(dir), sweepReportHtml(m));
}

}  // namespace qsim::tool
