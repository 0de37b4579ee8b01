// qsim sweep --shard K/N and qsim sweep-merge: the parts of a sweep cover every input once, in
// whole blocks, and their merge is the sweep on one machine, count for count and verdict for
// verdict; a set of parts that is not one whole sweep is refused, naming the parts to run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qsim_test_support.h"

namespace {

using json = nlohmann::ordered_json;
using qsim::testing::qsim;
using qsim::testing::TempFolder;

json readJson(const std::string &path) {
    std::ifstream in(path);
    return json::parse(in, nullptr, false);
}

void writeJson(const std::string &path, const json &j) { std::ofstream(path) << j.dump(2); }

// The planted sweep program differs from the model in value at 1.0 and in a NaN's sign at one
// quiet NaN: a sweep through it has differences for the merge to count.
const std::vector<std::string> kPlanted = {"QSIM_PIL_SWEEP_PROGRAM=" QSIM_TEST_PLANTED_PROGRAM};

struct Sweep {
    const char *name;
    std::vector<std::string> args;  // qsim sweep's options
    std::uint32_t parts;
    int status;               // of the whole sweep
    const char *target = "";  // a PIL target the sweep needs built, if any
};

const std::vector<Sweep> kSweeps = {
    // 300000 inputs are 4.6 blocks: the last part has a short block.
    {"modes", {"--count", "300000", "--modes", "normal,modelref", "--threads", "2"}, 4, 0},
    // 70000 inputs are two blocks: one part of three gets none.
    {"modes_fewer_blocks", {"--count", "70000", "--modes", "normal", "--threads", "2"}, 3, 0},
    // An unaligned range with the planted value difference at 1.0 in it.
    {"target_value",
     {"--target", "host", "--range", "0x3f7f0123:0x3f84ffff", "--threads", "2"},
     3,
     1},
    // The planted NaN difference, accepted by the policy.
    {"target_nan",
     {"--target", "host", "--range", "0x7fc00000:0x7fc3ffff", "--nan-policy", "any", "--threads",
      "2"},
     4,
     0},
    // Through the application on a target, NaN-only differences accepted by the policy: the
    // merge's exit status follows the policy as the sweep's does.
    {"pil_nan_policy",
     {"--target", "aarch64", "--count", "20000", "--nan-policy", "any", "--sil-instances", "2"},
     2,
     0,
     "aarch64"},
};

bool pilTargetBuilt(const std::string &name) {
    return std::string(QSIM_TEST_PIL_BUILT).find("," + name + ",") != std::string::npos;
}

std::vector<std::string> withShard(std::vector<std::string> args, const std::string &shard,
                                   const std::string &json) {
    args.insert(args.begin(), "sweep");
    args.insert(args.end(), {"--shard", shard, "--json", json, "-q"});
    return args;
}

// The figures a sweep's verdict rests on: per mode (or the target) the inputs and the counts of
// each class, and the first differing inputs.
json figures(const json &summary) {
    json out = json::array();
    if (summary.contains("modes") && summary["modes"].is_array()) {
        for (const json &m : summary["modes"])
            out.push_back({m["mode"], m["inputs"], m["counts"], m["first_mismatches"]});
    } else {
        const json &t = summary["target"];
        out.push_back({t["inputs"], t["counts"], t["nan_examples"], t["value_examples"]});
    }
    return out;
}

class SweepParts : public ::testing::TestWithParam<Sweep> {};

TEST_P(SweepParts, MergeEqualsTheSweepOnOneMachine) {
    const Sweep &s = GetParam();
    if (*s.target && !pilTargetBuilt(s.target))
        SKIP_OR_FAIL_IN_CI(std::string("the PIL target ") + s.target + " is not built");
    TempFolder dir;
    std::vector<std::string> parts;
    std::uint64_t covered = 0;
    json previousEnd;
    for (std::uint32_t k = 0; k < s.parts; ++k) {
        const std::string file = dir.file("part-" + std::to_string(k) + ".json");
        const auto r = qsim(
            withShard(s.args, std::to_string(k) + "/" + std::to_string(s.parts), file), kPlanted);
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.out << r.err;
        const json part = readJson(file);
        ASSERT_FALSE(part.is_discarded()) << file;
        EXPECT_EQ(part["shard"], (json{{"index", k}, {"count", s.parts}}));
        const json &slice = part["slice"];
        covered += slice["inputs"].get<std::uint64_t>();
        // Contiguous: each part begins where the one before ended.
        if (slice.contains("first_index")) {
            if (!previousEnd.is_null()) {
                EXPECT_EQ(slice["first_index"], previousEnd);
            }
            previousEnd = slice["end_index"];
            EXPECT_EQ(slice["first_index"].get<std::uint64_t>() % 65536, 0u) << "a split block";
        }
        parts.push_back(file);
    }
    const std::string whole = dir.file("whole.json");
    std::vector<std::string> args = s.args;
    args.insert(args.begin(), "sweep");
    args.insert(args.end(), {"--json", whole, "-q"});
    const auto one = qsim(args, kPlanted);
    EXPECT_EQ(one.exitCode, s.status) << one.out << one.err;
    const json single = readJson(whole);
    EXPECT_EQ(covered, single["definition"]["input_count"].get<std::uint64_t>());

    std::vector<std::string> merge = {"sweep-merge"};
    merge.insert(merge.end(), parts.rbegin(), parts.rend());  // any order
    const std::string merged = dir.file("merged.json"), junit = dir.file("merged.xml");
    merge.insert(merge.end(), {"--json", merged, "--junit", junit, "--report", dir.file("report")});
    const auto m = qsim(merge);
    EXPECT_EQ(m.exitCode, s.status) << m.out << m.err;
    EXPECT_EQ(figures(readJson(merged)), figures(single));
    EXPECT_NE(m.out.find("merged from " + std::to_string(s.parts) + " parts"), std::string::npos)
        << m.out;
    // The same table as the sweep on one machine, line for line up to the times.
    const std::string verdictLine = one.out.substr(one.out.rfind("verdict:"));
    EXPECT_NE(m.out.find(verdictLine.substr(0, verdictLine.find('\n'))), std::string::npos)
        << m.out;
    std::ifstream xml(junit);
    const std::string junitText((std::istreambuf_iterator<char>(xml)), {});
    EXPECT_EQ(junitText.find("<failure") != std::string::npos, s.status == 1) << junitText;
    std::ifstream page(dir.file("report/report.html"));
    const std::string html((std::istreambuf_iterator<char>(page)), {});
    EXPECT_NE(html.find(s.status == 0 ? "id=\"verdict\">PASS" : "id=\"verdict\">FAIL"),
              std::string::npos)
        << html.substr(0, 600);
    EXPECT_NE(html.find(std::to_string(covered)), std::string::npos) << "the inputs swept";
    // Differences the policy accepted are not called bit-identical.
    if (std::find(s.args.begin(), s.args.end(), "any") != s.args.end()) {
        EXPECT_NE(html.find("accepted: --nan-policy any"), std::string::npos)
            << html.substr(0, 800);
    }
}

INSTANTIATE_TEST_SUITE_P(Sweeps, SweepParts, ::testing::ValuesIn(kSweeps),
                         [](const auto &info) { return std::string(info.param.name); });

// Four good parts of one on-target sweep, made once for the table of bad sets.
class BadPartSets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempFolder;
        for (int k = 0; k < 4; ++k) {
            const auto r = qsim(withShard({"--target", "host", "--range", "0:0x3fffff"},
                                          std::to_string(k) + "/4", part(k)));
            ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        }
        const auto r = qsim(withShard({"--target", "host", "--range", "0:0x7fffff"}, "2/4",
                                      dir_->file("other.json")));
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string part(int k) { return dir_->file("part-" + std::to_string(k) + ".json"); }
    static TempFolder *dir_;
};
TempFolder *BadPartSets::dir_ = nullptr;

TEST_F(BadPartSets, AreRefusedNamingThePartsToRun) {
    const std::string changed = dir_->file("changed.json");
    auto edited = [&](int k, const std::function<void(json &)> &edit) {
        json j = readJson(part(k));
        edit(j);
        writeJson(changed, j);
        return changed;
    };
    auto raw = [&](const std::string &text) {
        std::ofstream(changed) << text;
        return changed;
    };
    struct Case {
        const char *name;
        std::function<std::vector<std::string>()> parts;
        std::vector<const char *> says;
    };
    const std::vector<Case> cases = {
        {"missing",
         [&] {
             return std::vector{part(0), part(1), part(3)};
         },
         {"1 of the 4 parts missing", "--shard 2/4"}},
        {"duplicated",
         [&] {
             return std::vector{part(0), part(1), part(1), part(2), part(3)};
         },
         {"part 1 is given twice"}},
        {"not json",
         [&] {
             return std::vector{part(0), part(1), raw("{\"schema\":"), part(3)};
         },
         {"is damaged: not JSON", "--shard 2/4"}},
        {"wrong type",
         [&] {
             return std::vector{part(0), part(1), part(2),
                                edited(3, [](json &j) { j["target"]["counts"]["value"] = "0"; })};
         },
         {"is damaged: a value has the wrong form", "--shard 3/4"}},
        {"old schema",
         [&] {
             return std::vector{part(0), edited(1, [](json &j) { j["schema_version"] = 1; }),
                                part(2), part(3)};
         },
         {"schema version 1", "--shard 1/4"}},
        {"another sweep",
         [&] {
             return std::vector{part(0), part(1), dir_->file("other.json"), part(3)};
         },
         {"is part of another sweep", "last_bits", "--shard 2/4"}},
        {"another build",
         [&] {
             return std::vector{part(0), part(1), part(2), edited(3, [](json &j) {
                                    j["provenance"][1]["sha256"] = std::string(64, '0');
                                })};
         },
         {"was run by another build", "sweep program (host) has SHA-256 0000", "--shard 3/4"}},
        {"tampered slice",
         [&] {
             return std::vector{part(0), part(1),
                                edited(2, [](json &j) { j["slice"]["last_bits"] = "0x002FFFFE"; }),
                                part(3)};
         },
         {"is not part 2's", "--shard 2/4"}},
        {"another count",
         [&] {
             return std::vector{part(0), part(1), part(2),
                                edited(3, [](json &j) { j["shard"]["count"] = 5; })};
         },
         {"part number is damaged"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"sweep-merge"};
        for (const std::string &p : c.parts()) args.push_back(p);
        const auto r = qsim(args);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_EQ(r.out, "") << "nothing merged";
        for (const char *text : c.says) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    }
}

// A part whose sweep failed on its machine counts as far as it went: the merge fails, as the
// sweep on one machine would, and names the part to run again.
TEST_F(BadPartSets, AFailedPartFailsTheMergeAndIsNamed) {
    json j = readJson(part(1));
    j["target"]["status"] = "failed";
    j["target"]["error"] = "the emulator stopped";
    const std::string failed = dir_->file("failed.json");
    writeJson(failed, j);
    const auto r = qsim({"sweep-merge", part(0), failed, part(2), part(3)});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("verdict: incomplete: part 1: the emulator stopped"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("part 1 did not complete (the emulator stopped): run it again with "
                         "--shard 1/4"),
              std::string::npos)
        << r.out;
}

TEST_F(BadPartSets, AFifoAmongThePartsIsRefusedWithoutWaiting) {
    const std::string fifo = dir_->file("fifo.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto r = qsim({"sweep-merge", part(0), part(1), fifo, part(3)});
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
}

// --shard auto/N takes the batch engine's task index: Slurm's first, then an indexed Job's.
TEST(SweepShardOption, AutoTakesTheTaskIndexAndRefusesWhatIsNoShard) {
    TempFolder dir;
    const std::vector<std::string> base = {"sweep",  "--count",   "300000", "--modes",
                                           "normal", "--threads", "1",      "-q"};
    auto sliceOf = [&](const std::string &shard, const std::vector<std::string> &env) {
        std::vector<std::string> args = base;
        const std::string file = dir.file("s.json");
        std::remove(file.c_str());
        args.insert(args.end(), {"--shard", shard, "--json", file});
        const auto r = qsim(args, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readJson(file)["slice"];
    };
    const json second = sliceOf("2/4", {});
    EXPECT_EQ(sliceOf("auto/4", {"SLURM_ARRAY_TASK_ID=2", "JOB_COMPLETION_INDEX=0"}), second);
    EXPECT_EQ(sliceOf("auto/4", {"JOB_COMPLETION_INDEX=2"}), second);
    struct Bad {
        const char *shard;
        std::vector<std::string> env;
        const char *says;
    };
    for (const Bad &b : std::vector<Bad>{
             {"4/4", {}, "K is a whole number from 0 to N-1 (3)"},
             {"1/0", {}, "N is a whole number from 1 to 65536"},
             {"1/65537", {}, "N is a whole number from 1 to 65536"},
             {"x/4", {}, "K is a whole number"},
             {"-1/4", {}, "K is a whole number"},
             {"3", {}, "needs K/N"},
             {"auto/4", {}, "neither SLURM_ARRAY_TASK_ID nor JOB_COMPLETION_INDEX is set"},
             {"auto/4", {"SLURM_ARRAY_TASK_ID=4"}, "SLURM_ARRAY_TASK_ID is '4'"},
             {"auto/4", {"SLURM_ARRAY_TASK_ID=two"}, "SLURM_ARRAY_TASK_ID is 'two'"},
         }) {
        SCOPED_TRACE(b.shard);
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--shard", b.shard});
        // The runner's environment may itself be a Slurm task: the cases set what they need.
        const auto r = qsim(args, b.env.empty() ? std::vector<std::string>{"SLURM_ARRAY_TASK_ID=",
                                                                           "JOB_COMPLETION_INDEX="}
                                                : b.env);
        EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    }
}

}  // namespace
