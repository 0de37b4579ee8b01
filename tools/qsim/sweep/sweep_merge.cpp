/*
 * Joins the JSON summaries of a sharded sweep into one MergedSweep, or explains why they do not
 * form one whole sweep. mergeSweepParts expands folders, reads and checks each file on its own,
 * then holds each part against the first usable one: same definition, same program digests, the
 * slice its number calls for. Problems are collected and reported together, and one is enough to
 * refuse the merge. Only a complete set, put in index order, reaches mergeModes or mergeTarget,
 * which add up the figures and keep the first examples.
 */
#include "sweep_merge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "exit_status.h"
#include "log.h"
#include "summary_json.h"
#include "sweep_shard.h"
#include "text_format.h"

namespace qsim::tool {

namespace qa = qsim::analysis;
using json = nlohmann::ordered_json;

namespace {

// A part's summary is a few kilobytes; anything near this is not one.
constexpr off_t kMaxPartBytes = 64 << 20;
// The examples a sweep keeps, as it keeps them (the first by input).
constexpr std::size_t kKeepMismatches = 10;
constexpr std::size_t kKeepExamples = 5;

struct Part {
    std::string file;
    json summary;
    // Stays 0 until damaged() has read it from the summary, so it means nothing before that check.
    std::uint32_t index = 0;
};

// Wraps the text so that the two sides of readPart's Expected differ in type: a returned
// std::string is the error, a PartText the content.
struct PartText {
    std::string text;
};

// The file's text, or why it cannot be read (never blocks on a FIFO or a device).
Expected<PartText, std::string> readPart(const std::string &file) {
    const std::string shown = "'" + log::shown(file) + "'";
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return "cannot open " + shown + ": " + std::strerror(errno);
    struct stat st {};
    std::string text;
    std::string error;
    // The checks use the open descriptor, not the name, so they describe the very file that is
    // read. The size is checked before the buffer is allocated.
    if (fstat(fd, &st) != 0)
        error = "cannot read " + shown + ": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        error = shown + " is not a regular file";
    else if (st.st_size > kMaxPartBytes)
        error =
            shown + " is " + std::to_string(st.st_size) + " bytes, too large for a part's summary";
    else {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // One read may return fewer bytes than asked for, so the loop goes on until the buffer is
        // full. An interrupted call is repeated, and a read of 0 before the end means the file
        // shrank after its size was taken.
        while (done < text.size()) {
            const ssize_t n = read(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = "cannot read " + shown + ": " +
                        (n < 0 ? std::strerror(errno) : "it got shorter");
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    // Errors are kept in a string instead of returned at once, so that every path after the open
    // passes this close.
    close(fd);
    if (!error.empty()) return error;
    return PartText{std::move(text)};
}

// Why the summary is not a sweep part this qsim can merge, or nullopt.
std::optional<std::string> damage(const json &j) {
    // The object test has to come first: value() throws on JSON that is not an object.
    if (!j.is_object() || j.value("schema", "") != "qsim-summary")
        return "it is not a qsim summary";
    if (!j.contains("schema_version") || j["schema_version"] != kSummarySchemaVersion)
        return "it has schema version " +
               (j.contains("schema_version") ? j["schema_version"].dump() : "none") +
               ", this qsim merges version " + std::to_string(kSummarySchemaVersion);
    if (j.value("command", "") != "sweep") return "it is the summary of another command than sweep";
    // The later steps read these keys with operator[] on const JSON, which does not cope with an
    // absent key, so their presence is settled here.
    for (const char *key :
         {"definition", "shard", "slice", "provenance", "host", "wall_seconds", "cpu_seconds"}) {
        if (!j.contains(key)) return std::string("it has no \"") + key + "\"";
    }
    const json &d = j["definition"];
    if (!d.is_object() || !d.contains("shards") || !d["shards"].is_number_unsigned() ||
        !d.contains("input_count") || !d["input_count"].is_number_unsigned())
        return "its definition is damaged";
    const std::string kind = d.value("kind", "");
    if (kind == "modes") {
        if (!j.contains("modes") || !j["modes"].is_array() || !j.contains("direct") ||
            !d.contains("modes") || !d["modes"].is_array())
            return "it has no modes";
        // Modes are matched across parts by position. Each part having as many results as its
        // definition has modes, and the definitions later proving equal, is what lets mergeModes
        // use one index for all parts.
        if (j["modes"].size() != d["modes"].size()) return "its modes are not its definition's";
        for (const json &m : j["modes"])
            for (const char *key : {"inputs", "mismatches", "counts", "first_mismatches"})
                if (!m.contains(key)) return std::string("a mode has no \"") + key + "\"";
    } else if (kind == "target") {
        if (!j.contains("target") || !j["target"].is_object() || !j["target"].contains("counts"))
            return "it has no target result";
    } else {
        return "its definition names no kind of sweep";
    }
    const json &s = j["shard"];
    // The index counts from 0, so with 4 shards 0 to 3 are valid. A count of 0 is refused too, as
    // no unsigned index is below it.
    if (!s.is_object() || !s.contains("index") || !s["index"].is_number_unsigned() ||
        !s.contains("count") || s["count"] != d["shards"] || s["index"] >= s["count"])
        return "its part number is damaged";
    return std::nullopt;
}

// Reads a pattern written as hexadecimal text. It throws if the value is not a string or does not
// start as a number; damaged() turns that into a message while the part is checked alone.
std::uint32_t bitsOf(const json &text) {
    return static_cast<std::uint32_t>(std::stoul(text.get<std::string>(), nullptr, 16));
}

// The slice a part must have swept, as its summary writes it.
json expectedSlice(const json &definition, SweepShard shard) {
    if (definition["kind"] == "modes") {
        // Sweeps by mode are cut by input index, and the end is exclusive, so the number of inputs
        // is the plain difference.
        const auto [begin, end] = shardSlice(definition["input_count"], shard);
        return {{"first_index", begin}, {"end_index", end}, {"inputs", end - begin}};
    }
    const auto range =
        shardRange(bitsOf(definition["first_bits"]), bitsOf(definition["last_bits"]), shard);
    // A shard may have no range at all; its summary must then hold null bounds and 0 inputs.
    if (!range) return {{"first_bits", nullptr}, {"last_bits", nullptr}, {"inputs", 0}};
    const auto [a, b] = *range;
    // Both bounds are inclusive, hence the + 1. The sum is done in 64 bits because the full range
    // 0 to ffffffff has 4294967296 inputs, which would wrap to 0 in 32.
    return {{"first_bits", qa::hex32(a)},
            {"last_bits", qa::hex32(b)},
            {"inputs", std::uint64_t{b} - a + 1}};
}

// role -> SHA-256 (or the reason there is none).
std::map<std::string, std::string> digests(const json &provenance) {
    std::map<std::string, std::string> out;
    if (!provenance.is_array()) return out;
    for (const json &f : provenance) {
        if (!f.is_object()) continue;
        // Any digest that is not a string becomes "(none)", so two parts that both lack one for a
        // role agree. If a role occurs twice, the last entry counts.
        const json &sha = f.value("sha256", json());
        out[f.value("role", "")] = sha.is_string() ? sha.get<std::string>() : "(none)";
    }
    return out;
}

// Why b's definition is not a's: the first key that differs, or nullopt.
std::optional<std::string> definitionDifference(const json &a, const json &b) {
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (!b.contains(it.key()) || b[it.key()] != it.value())
            return it.key() + " is " + (b.contains(it.key()) ? b[it.key()].dump() : "missing") +
                   " there but " + it.value().dump() + " in the first part";
    }
    // The first loop walks only a's keys, so keys that b has in addition need this second pass.
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key())) return it.key() + " is there but not in the first part";
    return std::nullopt;
}

// Compares by role and digest alone: the same program stored under another path on another machine
// is still the same build.
std::optional<std::string> provenanceDifference(const json &a, const json &b) {
    const auto da = digests(a), db = digests(b);
    for (const auto &[role, sha] : da) {
        auto it = db.find(role);
        if (it == db.end()) return "it names no " + role;
        if (it->second != sha)
            return "its " + role + " has SHA-256 " + it->second + ", the first part's " + sha;
    }
    for (const auto &[role, sha] : db)
        if (!da.count(role)) return "it names a " + role + " the first part does not";
    return std::nullopt;
}

std::string shardList(const std::vector<std::uint32_t> &indices, std::uint32_t count) {
    std::string text;
    for (std::uint32_t k : indices) text += (text.empty() ? "" : " ") + shardOption({k, count});
    return text;
}

// Fills m.modes from parts, which must not be empty and must have passed damage(). It is called
// twice over: by damaged() with a single part as a trial, and by mergeSweepParts with all of them
// in index order.
void mergeModes(const std::vector<Part> &parts, MergedSweep &m) {
    const json &def = m.definition;
    qa::SweepReport &r = m.modes;
    r.inputs = def["inputs"];
    r.total = def["input_count"];
    r.nanOnlyAccepted = def.value("nan_policy", "") == "any";
    r.sliceBegin = 0;
    // The merged report stands for the whole sweep, so its slice is everything from 0 to the
    // total, whatever slices the parts had.
    r.sliceEnd = r.total;
    r.direct.name = "direct";
    r.direct.ok = true;
    const json &firstModes = parts.front().summary["modes"];
    for (std::size_t i = 0; i < firstModes.size(); ++i) {
        qa::SweepModeResult mode;
        mode.name = firstModes[i].value("mode", "");
        mode.path = firstModes[i].value("path", "");
        mode.threads = firstModes[i].value("threads", 0u);
        mode.ok = true;
        for (const Part &p : parts) {
            const json &pm = p.summary["modes"][i];
            mode.inputs += pm["inputs"].get<std::uint64_t>();
            mode.mismatches += pm["mismatches"].get<std::uint64_t>();
            mode.nanOnly += pm["counts"].value("nan_only", std::uint64_t{0});
            mode.wallSeconds += pm.value("pass_seconds", 0.0);
            mode.busySeconds += pm.value("busy_seconds", 0.0);
            if (pm.value("status", "") == "failed") {
                mode.ok = false;
                const std::string why =
                    pm["error"].is_string() ? pm["error"].get<std::string>() : "";
                // Only the first failure is kept, and its prefix names the part: if parts 2 and 5
                // failed, the text begins "part 2: ". The later ones find the error already set.
                if (mode.error.empty()) mode.error = "part " + std::to_string(p.index) + ": " + why;
            }
            for (const json &mm : pm["first_mismatches"]) {
                mode.first.push_back({mm.value("input_index", std::uint64_t{0}),
                                      bitsOf(mm["input_bits"]), bitsOf(mm["expected_bits"]),
                                      bitsOf(mm["actual_bits"])});
            }
        }
        // Each part brings its own first mismatches, so the lists are sorted together before the
        // cut; three parts with ten each give thirty, of which the ten lowest indices stay.
        std::sort(mode.first.begin(), mode.first.end(),
                  [](const auto &a, const auto &b) { return a.index < b.index; });
        if (mode.first.size() > kKeepMismatches) mode.first.resize(kKeepMismatches);
        // A mode without a reported failure must still have covered every input: sums of 750 out
        // of 1000 make it fail. A mode that has already failed keeps its own reason. In the trial
        // run with one part this normally triggers, which does no harm as that result is thrown
        // away.
        if (mode.ok && mode.inputs != r.total) {
            mode.ok = false;
            mode.error = "the parts evaluated " + std::to_string(mode.inputs) + " of " +
                         std::to_string(r.total) + " inputs";
        }
        r.modes.push_back(std::move(mode));
    }
    for (const Part &p : parts) {
        const json &d = p.summary["direct"];
        r.direct.inputs += d.value("inputs", std::uint64_t{0});
        r.direct.busySeconds += d.value("busy_seconds", 0.0);
        r.direct.wallSeconds += d.value("pass_seconds", 0.0);
        // The path is text and cannot be added up, so the first part that gives one decides.
        if (r.direct.path.empty()) r.direct.path = d.value("path", "");
        r.wallSeconds += p.summary.value("wall_seconds", 0.0);
    }
}

std::vector<TargetSweepDifference> examplesOf(const json &list) {
    std::vector<TargetSweepDifference> out;
    for (const json &e : list)
        out.push_back(
            {bitsOf(e["input_bits"]), bitsOf(e["expected_bits"]), bitsOf(e["actual_bits"])});
    return out;
}

// The on-target counterpart of mergeModes, with the same demands on parts. Counts and seconds are
// added up over the parts.
void mergeTarget(const std::vector<Part> &parts, MergedSweep &m) {
    const json &def = m.definition;
    m.nanAccepted = def.value("nan_policy", "") == "any";
    m.setup.target = def["target"];
    m.setup.first = bitsOf(def["first_bits"]);
    m.setup.last = bitsOf(def["last_bits"]);
    // How the target was run is taken from the first part alone and is not compared with the
    // others.
    const json &t0 = parts.front().summary["target"];
    m.setup.command = t0.value("command", std::vector<std::string>{});
    m.setup.requestInLastArgument = t0.value("request_in_last_argument", false);
    m.setup.processes = t0.value("processes", 1u);
    TargetSweepResult &r = m.target;
    r.complete = true;
    for (const Part &p : parts) {
        const json &t = p.summary["target"];
        r.inputs += t.value("inputs", std::uint64_t{0});
        r.blocks += t.value("blocks", std::uint64_t{0});
        r.blocksDiffering += t.value("blocks_differing", std::uint64_t{0});
        r.nanOnly += t["counts"].value("nan_only", std::uint64_t{0});
        r.value += t["counts"].value("value", std::uint64_t{0});
        r.seconds += t.value("seconds", 0.0);
        // Pairing each list with its key puts both kinds of example through the same code.
        for (auto [list, key] : {std::pair{&r.nanExamples, "nan_examples"},
                                 std::pair{&r.valueExamples, "value_examples"}}) {
            const auto more = examplesOf(t.value(key, json::array()));
            list->insert(list->end(), more.begin(), more.end());
        }
        if (t.value("status", "") == "failed") {
            r.complete = false;
            const std::string why = t["error"].is_string() ? t["error"].get<std::string>() : "";
            if (r.error.empty()) r.error = "part " + std::to_string(p.index) + ": " + why;
        }
    }
    // Sorting by input pattern before the cut makes these the lowest differing inputs of the
    // gathered examples, not those of whichever part came first.
    for (auto *list : {&r.nanExamples, &r.valueExamples}) {
        std::sort(list->begin(), list->end(),
                  [](const auto &a, const auto &b) { return a.input < b.input; });
        if (list->size() > kKeepExamples) list->resize(kKeepExamples);
    }
    // As for modes, the parts must add up to the definition's input count, and an earlier failure
    // keeps its message.
    const std::uint64_t total = def["input_count"];
    if (r.complete && r.inputs != total) {
        r.complete = false;
        r.error = "the parts compared " + std::to_string(r.inputs) + " of " +
                  std::to_string(total) + " inputs";
    }
}

// Why the part cannot be merged, or nullopt: its keys, and its figures merged on their own (so
// that the merge of all parts meets no value of the wrong type).
std::optional<std::string> damaged(Part &part) {
    try {
        // This check goes first because the lines below read the keys it has just found.
        if (auto why = damage(part.summary)) return why;
        part.index = part.summary["shard"]["index"];
        MergedSweep alone;
        alone.definition = part.summary["definition"];
        // The result is dropped on purpose: the call only shows that the bounds can be converted.
        // The comparison with the recorded slice is made later, against the common definition.
        expectedSlice(alone.definition, {part.index, alone.definition["shards"]});
        if (alone.definition["kind"] == "target")
            mergeTarget({part}, alone);
        else
            mergeModes({part}, alone);
    } catch (const std::exception &e) {
        return std::string("a value has the wrong form (") + e.what() + ")";
    }
    return std::nullopt;
}

}  // namespace

int MergedSweep::status() const {
    if (!onTarget) return modes.allPass() ? kExitSuccess : kExitFailed;
    // A difference in value fails the sweep under either NaN policy; NaN-only differences fail it
    // only if they are not accepted. An incomplete sweep fails whatever its counts.
    return target.complete && target.value == 0 && (target.nanOnly == 0 || nanAccepted)
               ? kExitSuccess
               : kExitFailed;
}

namespace {

// The files named, a folder standing for the *.json files in it (not those whose names begin
// with a dot, such as a writer's temporary files): 65536 parts are too many for one command line.
Expected<std::vector<std::string>, std::string> partFiles(const std::vector<std::string> &given) {
    std::vector<std::string> files;
    for (const std::string &name : given) {
        std::error_code ec;
        // A name that does not exist is not a folder either, so it is passed on as a file and
        // readPart reports that it cannot be opened.
        if (!std::filesystem::is_directory(name, ec)) {
            files.push_back(name);
            continue;
        }
        std::vector<std::string> inside;
        for (const auto &entry : std::filesystem::directory_iterator(name, ec)) {
            const std::string leaf = entry.path().filename().string();
            if (leaf.empty() || leaf[0] == '.' || entry.path().extension() != ".json") continue;
            inside.push_back(entry.path().string());
        }
        // If the folder cannot be opened, the loop body never runs, so this test must come before
        // the one for an empty folder, or the message would be misleading.
        if (ec) return "cannot list the folder '" + log::shown(name) + "': " + ec.message();
        if (inside.empty()) return "the folder '" + log::shown(name) + "' holds no .json file";
        // A folder is listed in no defined order. Sorting makes the choice of the first part, and
        // so the messages, the same on each run. It is text order, with "10.json" before "2.json",
        // so the parts are ordered by index later.
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    }
    return files;
}

}  // namespace

Expected<MergedSweep, std::string> mergeSweepParts(const std::vector<std::string> &given) {
    auto listed = partFiles(given);
    if (!listed.ok()) return listed.error();
    const std::vector<std::string> &files = listed.value();
    if (files.empty())
        return std::string("no parts given (the --json files of qsim sweep --shard)");
    // Problems are gathered, not returned at the first, so that one run names everything that has
    // to be put right.
    std::vector<std::string> problems;
    std::vector<Part> parts;
    for (const std::string &file : files) {
        auto text = readPart(file);
        if (!text.ok()) {
            problems.push_back(text.error());
            continue;
        }
        // With exceptions off, bad JSON comes back as a discarded value, which has to be tested
        // before any use.
        json j = json::parse(text.value().text, nullptr, /*allow_exceptions=*/false);
        if (j.is_discarded()) {
            problems.push_back("'" + log::shown(file) + "' is damaged: not JSON");
            continue;
        }
        Part part{file, std::move(j), 0};
        if (auto why = damaged(part)) {
            problems.push_back("'" + log::shown(file) + "' is damaged: " + *why);
            continue;
        }
        parts.push_back(std::move(part));
    }
    // The code below takes the first part as its reference, so an empty list has to end here.
    if (parts.empty()) {
        std::string text;
        for (const auto &p : problems) text += (text.empty() ? "" : "\n  ") + p;
        return "no part can be merged:\n  " + text;
    }
    MergedSweep m;
    // The reference is the first usable part in the order given, which need not be part 0.
    m.definition = parts.front().summary["definition"];
    m.provenance = parts.front().summary["provenance"];
    m.parts = m.definition["shards"];
    const std::string firstFile = "'" + log::shown(parts.front().file) + "'";
    // Holds pointers into parts, so that vector must not grow or be reordered while the map is in
    // use.
    std::map<std::uint32_t, const Part *> byIndex;
    for (const Part &p : parts) {
        const std::string shown = "'" + log::shown(p.file) + "'";
        if (auto d = definitionDifference(m.definition, p.summary["definition"])) {
            problems.push_back(shown + " is part of another sweep than " + firstFile + ": " + *d);
            continue;
        }
        if (auto d = provenanceDifference(m.provenance, p.summary["provenance"])) {
            problems.push_back(shown + " was run by another build than " + firstFile + ": " + *d);
            continue;
        }
        // The slice is worked out again from the definition and the part number instead of being
        // taken on trust. This has to follow the definition check, since it uses the common
        // definition.
        if (p.summary["slice"] != expectedSlice(m.definition, {p.index, m.parts})) {
            problems.push_back(shown + " is damaged: its slice " + p.summary["slice"].dump() +
                               " is not part " + std::to_string(p.index) + "'s");
            continue;
        }
        // emplace leaves an existing entry alone, so the first file with an index stays and the
        // second is reported.
        auto [it, fresh] = byIndex.emplace(p.index, &p);
        if (!fresh) {
            problems.push_back("part " + std::to_string(p.index) + " is given twice: '" +
                               log::shown(it->second->file) + "' and " + shown + " (keep one)");
        }
    }
    // A part rejected above never got into the map, so it is listed here as well: with 4 parts and
    // the file of part 2 damaged, the message also asks for part 2 to be run.
    std::vector<std::uint32_t> missing;
    for (std::uint32_t k = 0; k < m.parts; ++k)
        if (!byIndex.count(k)) missing.push_back(k);
    if (!missing.empty()) {
        problems.push_back(std::to_string(missing.size()) + " of the " + std::to_string(m.parts) +
                           " parts missing; run them: " + shardList(missing, m.parts));
    }
    // A surplus file from another sweep is also enough to refuse, even if the rest would be
    // complete.
    if (!problems.empty()) {
        std::string text;
        for (const auto &p : problems) text += (text.empty() ? "" : "\n  ") + p;
        return "the parts do not make one whole sweep:\n  " + text;
    }
    std::vector<Part> ordered;
    std::set<std::string> hosts;
    // The map runs through its keys in ascending order, which gives mergeModes and mergeTarget the
    // parts by index. From here on each index from 0 to parts - 1 is there exactly once.
    for (const auto &[k, p] : byIndex) {
        ordered.push_back(*p);
        m.files.push_back(p->file);
        const std::string host = p->summary.value("host", "");
        // A machine that ran several parts is named once, whereas files gets an entry for each
        // part.
        if (hosts.insert(host).second) m.hosts.push_back(host);
        m.wallSeconds += p->summary.value("wall_seconds", 0.0);
        m.cpuSeconds += p->summary.value("cpu_seconds", 0.0);
    }
    // damage() let only "modes" and "target" through, so anything but "target" is a sweep by mode.
    m.onTarget = m.definition["kind"] == "target";
    if (m.onTarget)
        mergeTarget(ordered, m);
    else
        mergeModes(ordered, m);
    for (const Part &p : ordered) {
        // The single target result is wrapped in an array so that one loop serves both kinds of
        // sweep.
        const json &results = m.onTarget ? json::array({p.summary["target"]}) : p.summary["modes"];
        for (const json &r : results) {
            if (r.value("status", "") != "failed") continue;
            m.failed.emplace_back(p.index,
                                  r["error"].is_string() ? r["error"].get<std::string>() : "");
            // One entry per part is enough: the loop stops at the part's first failed mode.
            break;
        }
    }
    return m;
}

}  // namespace qsim::tool
