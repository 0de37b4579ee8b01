/*
 * Builds the JSON that a sweep leaves behind: its figures, plus a record by which the parts of one
 * sweep can be recognised and merged. The definition functions describe the whole sweep and must
 * come out the same in every part, while addRecord adds what belongs to one part: its shard, host,
 * times and program digests. modesSweepSummary and targetSweepSummary put the two together. Both
 * should run after the sweep's programs have ended, because the CPU time is read at that moment.
 */
#include "sweep_record.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "summary_json.h"
#include "text_format.h"

namespace qsim::tool {

namespace qa = qsim::analysis;
using json = nlohmann::ordered_json;

namespace {

std::string hostName() {
    // The array is zeroed and its last byte kept out of the call, so the name is terminated even
    // if gethostname cuts it short. A failed call gives an empty name.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

// User and system time of qsim and of every child it has reaped (Quillet, the emulators).
double cpuSeconds() {
    // Covers the life of the process, not just the sweep, and a child counts only once it has been
    // waited for. Whole seconds and microseconds are added separately: 2 s + 0.6 s user and 1 s +
    // 0.7 s system give 3 + 1.3 = 4.3.
    double total = 0.0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage use{};
        if (getrusage(who, &use) != 0) continue;
        total += double(use.ru_utime.tv_sec) + double(use.ru_stime.tv_sec) +
                 1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
    }
    return total;
}

json provenance(const std::vector<UsedFile> &files) {
    json list = json::array();
    for (const FileDigest &d : collectProvenance(files).files) {
        // Of sha256 and error exactly one is null: an empty digest means the file could not be
        // hashed, and error then says why.
        list.push_back({{"role", d.file.role},
                        {"path", d.file.path},
                        {"sha256", d.sha256.empty() ? json(nullptr) : json(d.sha256)},
                        {"error", d.sha256.empty() ? json(d.error) : json(nullptr)}});
    }
    return list;
}

void addRecord(json &j, const SweepRecord &record, double wallSeconds) {
    j["definition"] = record.definition;
    j["shard"] = {{"index", record.shard.index}, {"count", record.shard.count}};
    j["host"] = hostName();
    j["wall_seconds"] = wallSeconds;
    j["cpu_seconds"] = cpuSeconds();
    j["provenance"] = provenance(record.files);
}

json counts(std::uint64_t inputs, std::uint64_t nanOnly, std::uint64_t value) {
    // identical is what remains: 65536 inputs with 10 NaN-only and 6 value differences leave
    // 65520. The two kinds together must not exceed inputs, or the unsigned subtraction wraps.
    return {{"identical", inputs - nanOnly - value}, {"nan_only", nanOnly}, {"value", value}};
}

json examples(const std::vector<TargetSweepDifference> &list) {
    json out = json::array();
    for (const auto &d : list) {
        out.push_back({{"input_bits", bitsText(d.input)},
                       {"expected_bits", bitsText(d.expected)},
                       {"actual_bits", bitsText(d.actual)}});
    }
    return out;
}

}  // namespace

std::string bitsText(std::uint32_t bits) { return qa::hex32(bits); }

json modesSweepDefinition(const std::vector<std::string> &modes, const std::string &inputs,
                          std::uint64_t total, const std::string &protocol,
                          const std::string &nanPolicy, std::uint32_t shards) {
    // Parts merge only when their definitions are equal, so nothing that varies between parts,
    // such as the index or the host, may go in here. The number of shards does belong: parts cut
    // by 4 and by 8 cover different inputs.
    return {{"kind", "modes"},
            {"modes", modes},
            {"inputs", inputs},
            {"input_count", total},
            {"protocol", protocol.empty() ? json(nullptr) : json(protocol)},
            {"nan_policy", nanPolicy},
            {"shards", shards}};
}

json targetSweepDefinition(const std::string &target, std::uint32_t first, std::uint32_t last,
                           const std::string &nanPolicy, std::uint32_t shards) {
    // first and last are those of the whole sweep, not of this part's slice, and first must not
    // exceed last. The count is made in 64 bits because 0..0xFFFFFFFF holds 4294967296 inputs, one
    // more than 32 bits can express.
    return {{"kind", "target"},
            {"target", target},
            {"first_bits", bitsText(first)},
            {"last_bits", bitsText(last)},
            {"input_count", std::uint64_t{last} - first + 1},
            {"nan_policy", nanPolicy},
            {"shards", shards}};
}

UsedFile qsimItself() {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the length it returns. On
    // failure the path is empty.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return {"qsim", n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string()};
}

json modesSweepSummary(const qa::SweepReport &report, const SweepRecord &record) {
    json j = sweepSummary(report);
    // Input indices with the end left out, unlike the target's slice, whose last_bits is itself
    // swept.
    j["slice"] = {{"first_index", report.sliceBegin},
                  {"end_index", report.sliceEnd},
                  {"inputs", report.sliceEnd - report.sliceBegin}};
    addRecord(j, record, report.wallSeconds);
    return j;
}

json targetSweepSummary(const TargetSweepSetup &setup, const TargetSweepResult &r, bool nanAccepted,
                        const SweepRecord &record) {
    json j = summaryHeader("sweep");
    // A shard that gets no blocks arrives as first > last. It is written with null bounds and 0
    // inputs, since the subtraction below would wrap.
    const bool empty = setup.first > setup.last;
    j["inputs"] = empty ? std::string("none")
                        : "bit patterns " + bitsText(setup.first) + ".." + bitsText(setup.last);
    j["slice"] = empty ? json{{"first_bits", nullptr}, {"last_bits", nullptr}, {"inputs", 0}}
                       : json{{"first_bits", bitsText(setup.first)},
                              {"last_bits", bitsText(setup.last)},
                              {"inputs", std::uint64_t{setup.last} - setup.first + 1}};
    j["target"] = {{"target", setup.target},
                   {"command", setup.command},
                   {"request_in_last_argument", setup.requestInLastArgument},
                   {"processes", setup.processes},
                   {"status", !r.complete        ? "failed"
                              : r.bitIdentical() ? "identical"
                                                 : "mismatch"},
                   {"inputs", r.inputs},
                   {"blocks", r.blocks},
                   {"blocks_differing", r.blocksDiffering},
                   {"counts", counts(r.inputs, r.nanOnly, r.value)},
                   {"nan_examples", examples(r.nanExamples)},
                   {"value_examples", examples(r.valueExamples)},
                   {"seconds", r.seconds},
                   {"error", r.complete ? json(nullptr) : json(r.error)}};
    // The NaN policy shows here but not in target.status: a complete run with 3 NaN-only
    // differences and nanAccepted set has the verdict "identical", while its counts still show the
    // 3. A run that did not complete is a mismatch under either policy.
    const bool accepted = r.complete && r.value == 0 && (r.nanOnly == 0 || nanAccepted);
    j["verdict"] = accepted ? "identical" : "mismatch";
    addRecord(j, record, r.seconds);
    return j;
}

}  // namespace qsim::tool
