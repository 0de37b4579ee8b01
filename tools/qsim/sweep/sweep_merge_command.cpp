/*
 * Registers the sweep-merge subcommand and runs it on the result files of parts already swept; no
 * sweep is run here. sweepMergeCommand checks the output options first, then has mergeSweepParts
 * read and join the parts, and makes everything else from the one MergedSweep that comes back: the
 * table on standard output, the notes on parts that did not complete, and up to three result
 * files. The onTarget flag says which half of that struct is filled, so it is tested wherever the
 * table, the JSON or the JUnit text is made.
 */
#include "sweep_merge_command.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "deferred_options.h"
#include "exit_status.h"
#include "file_checks.h"
#include "html_report.h"
#include "junit_report.h"
#include "log.h"
#include "result_stream.h"
#include "summary_json.h"
#include "sweep_html_report.h"
#include "sweep_junit.h"
#include "sweep_merge.h"
#include "sweep_record.h"

namespace qsim::tool {

namespace qa = qsim::analysis;
using json = nlohmann::ordered_json;

namespace {

// The merged summary: what the sweep on one machine writes, with the parts it came from.
json mergedSummary(const MergedSweep &m) {
    // The parts' record replaces the one the target's summary would make here.
    json j = m.onTarget ? targetSweepSummary(m.setup, m.target, m.nanAccepted,
                                             SweepRecord{m.definition, {0, 1}, {}})
                        : sweepSummary(m.modes);
    // These assignments overwrite what addRecord put into an on-target summary, where the host,
    // the times and the provenance would be those of the merging process. The summary through the
    // modes is made without a record, so there they add the keys. shard and host are null because
    // the result belongs to no single part or machine.
    j["command"] = "sweep-merge";
    j["definition"] = m.definition;
    j["shard"] = nullptr;
    j["merged_from"] = {{"parts", m.parts}, {"files", m.files}, {"hosts", m.hosts}};
    j["host"] = nullptr;
    j["wall_seconds"] = m.wallSeconds;
    j["cpu_seconds"] = m.cpuSeconds;
    j["provenance"] = m.provenance;
    return j;
}

}  // namespace

CLI::App *addSweepMergeCommand(CLI::App &app, SweepMergeOptions &o) {
    CLI::App *cmd = app.add_subcommand(
        "sweep-merge",
        "Put the --json files of the parts of one sweep (qsim sweep --shard K/N) together");
    // The lambda holds cmd by value, since that local pointer is gone once this function returns,
    // but o by reference: the caller's options must outlive the parsing that fills them.
    addWhenChosen(*cmd, [cmd, &o] {
        cmd->add_option("parts", o.parts,
                        "The parts' --json files, every part 0..N-1 once; a folder stands for the "
                        ".json files in it")
            ->required();
        cmd->add_option("--json", o.json,
                        "Also write the merged summary as JSON to FILE (schema qsim-summary 2)");
        cmd->add_option("--junit", o.junit,
                        "Also write JUnit XML to FILE: one test case per mode (or the target)");
        cmd->add_option("--report", o.report,
                        "Also write DIR/report.html: the merged sweep as a self-contained page");
    });
    cmd->footer(
        "The parts must be one sweep: the same definition, run by the same programs (the same "
        "SHA-256), every part once. Otherwise nothing is merged, and the error names the parts "
        "to run again (exit 2).\n"
        "Verdict: 0 when every mode (or the target) matches the direct call on every input, "
        "else 1.\n"
        "Example:\n  qsim sweep --exhaustive --shard 0/2 --json p0.json   (on one machine)\n"
        "  qsim sweep --exhaustive --shard 1/2 --json p1.json   (on another)\n"
        "  qsim sweep-merge p0.json p1.json --junit sweep.xml");
    return cmd;
}

int sweepMergeCommand(const SweepMergeOptions &opts) {
    if (opts.json == "-" && opts.junit == "-")
        return usageError("sweep-merge",
                          "--json - and --junit -: only one result can go to standard output");
    // Done before anything is printed, so that the table and the notes below do not get into the
    // JSON or XML meant for standard output.
    if (opts.json == "-" || opts.junit == "-") reserveStandardOutput();  // that result alone
    // Paths are checked before the parts are read, so a wrong one ends the command with nothing
    // merged. An empty path means the option was not given.
    for (const auto &[option, path] :
         {std::pair{"--json", &opts.json}, std::pair{"--junit", &opts.junit}}) {
        if (path->empty()) continue;
        if (auto e = checkWritableFile(option, *path)) return usageError("sweep-merge", *e);
    }
    if (!opts.report.empty()) {
        if (auto e = checkWritableFolder("--report", opts.report))
            return usageError("sweep-merge", *e);
    }
    auto merged = mergeSweepParts(opts.parts);
    if (!merged.ok()) {
        log::error(merged.error());
        return kExitUsage;
    }
    const MergedSweep &m = merged.value();
    if (m.onTarget)
        printTargetSweepReport(stdout, m.setup, m.target, m.nanAccepted);
    else
        qa::printSweepReport(stdout, m.modes);
    std::string hosts;
    // The names come out of the parts' files, not from this machine, so they go through log::shown
    // before they reach the terminal.
    for (const std::string &h : m.hosts) hosts += (hosts.empty() ? "" : ", ") + log::shown(h);
    std::printf(
        "merged from %u parts on %zu machine(s) (%s); times are the parts' added up: "
        "wall %.2f s, CPU %.2f s\n",
        m.parts, m.hosts.size(), hosts.c_str(), m.wallSeconds, m.cpuSeconds);
    for (const auto &[index, why] : m.failed)
        std::printf("part %u did not complete (%s): run it again with --shard %u/%u\n", index,
                    log::shown(why).c_str(), index, m.parts);
    // A result file that cannot be written does not keep the others from being tried; the failure
    // is remembered for the exit status.
    int written = 0;
    if (!opts.json.empty()) {
        if (auto e = writeSummary(opts.json, mergedSummary(m))) {
            log::error(*e);
            written = 1;
        }
    }
    if (!opts.junit.empty()) {
        const std::string xml = m.onTarget ? targetSweepJunitXml(m.setup, m.target, m.nanAccepted)
                                           : sweepJunitXml(m.modes);
        if (auto e = writeJunit(opts.junit, xml)) {
            log::error(*e);
            written = 1;
        }
    }
    if (!opts.report.empty()) {
        if (auto e = writeSweepReport(opts.report, m)) {
            log::error(*e);
            written = 1;
        } else {
            std::printf("report: %s\n", htmlReportPath(opts.report).string().c_str());
        }
    }
    // A failed write gives 1 even when every output matches, so a script that sees 0 can count on
    // the files it asked for.
    return written != 0 ? 1 : m.status();
}

}  // namespace qsim::tool
