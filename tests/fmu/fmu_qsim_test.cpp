// The FMUs through the real files: qsim export-fmu writes them, qsim imports them in both
// interface types against the direct call, the XML carries what the standard requires, and
// damaged or hostile FMUs are refused with exit 2 and nothing left behind.
#include <expat.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fmu_token.h"
#include "process_runner.h"
#include "temp_folder.h"

namespace qsim::testing {
namespace {

namespace fs = std::filesystem;

// Drives the command-line program as a separate process and judges it by exit status, printed text
// and the files it leaves. Small zip and XML helpers turn an exported FMU into strings and maps
// that the tests can search, and write altered copies back as the damaged inputs. The fixture
// exports into a folder of its own, so nearly every test starts from an FMU made by the program
// under test. The last test stands apart from the fixture: it unpacks the exported sources,
// compiles them and looks for an entry point in the library.
ProcessResult qsim(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
    return runProcess(QSIM_TEST_QSIM, args, env, 600);
}

struct Member {
    std::string name, content;
    // The full Unix mode, file type included: 0100644 is a regular file, 0120777 a symbolic link.
    // readZip does not fill it in, so members read from an archive carry this default.
    unsigned mode = 0100644;
};

// An archive that cannot be opened gives an empty list, not a test failure, so a caller that
// builds on the members has to check for that itself.
std::vector<Member> readZip(const std::string &path) {
    std::vector<Member> members;
    int code = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!z) return members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, i, 0, &st);
        // Sized to the uncompressed length, so that one zip_fread can fill it.
        std::string content(st.size, '\0');
        zip_file_t *f = zip_fopen_index(z, i, 0);
        zip_fread(f, content.data(), st.size);
        zip_fclose(f);
        members.push_back({st.name, content});
    }
    zip_discard(z);
    return members;
}

// Returns void because the ASSERT macros leave the function with a plain return. A failed
// assertion ends only this helper; the calling test goes on.
void writeZip(const std::string &path, const std::vector<Member> &members) {
    int code = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const Member &m : members) {
        // The last argument 0 leaves the bytes owned by the caller. libzip does not copy them and
        // reads them only in zip_close, so members must stay alive and unchanged until then.
        zip_source_t *s = zip_source_buffer(z, m.content.data(), m.content.size(), 0);
        // Without the overwrite flag libzip refuses a name that is already in the archive, so a
        // member is replaced by leaving the old one out of the list first.
        const zip_int64_t i = zip_file_add(z, m.name.c_str(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(i, 0) << m.name;
        // For Unix entries the mode sits in the upper 16 bits of the attributes: 0120777 is 0xA1FF
        // and is stored as 0xA1FF0000.
        zip_file_set_external_attributes(z, i, 0, ZIP_OPSYS_UNIX, m.mode << 16);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// A missing member and an empty one both give "".
std::string contentOf(const std::vector<Member> &members, const std::string &name) {
    for (const Member &m : members)
        if (m.name == name) return m.content;
    return "";
}

// Every element's attributes by the element's name (the last one of each name).
std::map<std::string, std::vector<std::map<std::string, std::string>>> elements(
    const std::string &xml) {
    std::map<std::string, std::vector<std::map<std::string, std::string>>> out;
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetUserData(p, &out);
    // The handlers capture nothing, which lets them convert to the plain C function pointers expat
    // takes; the map reaches them through the user data.
    XML_SetElementHandler(
        p,
        [](void *data, const XML_Char *name, const XML_Char **attrs) {
            auto &o = *static_cast<decltype(out) *>(data);
            std::map<std::string, std::string> a;
            // expat passes names and values in turn in one array ended by a null pointer, hence
            // the step of two.
            for (int i = 0; attrs[i]; i += 2) a[attrs[i]] = attrs[i + 1];
            // Elements of one name are kept in document order whatever their parent, so the tests
            // can index them: for version 3, Float32 holds u at 0 and y at 1.
            o[name].push_back(a);
        },
        [](void *, const XML_Char *) {});
    // The final 1 says that this is the whole document, so a truncated one is an error. After a
    // parse error the elements seen so far are still returned.
    EXPECT_EQ(XML_Parse(p, xml.data(), static_cast<int>(xml.size()), 1), XML_STATUS_OK);
    XML_ParserFree(p);
    return out;
}

class FmuFiles : public ::testing::Test {
protected:
    TempFolder dir{"fmu_test"};
    // Exports on every call, to a path that depends on the version alone, so a second call for the
    // same version writes the same file name again. It uses EXPECT because an ASSERT cannot return
    // from a function with a result; after a failed export the path is returned all the same.
    std::string fmu(int version) {
        const std::string path = dir.file("Q" + std::to_string(version) + ".fmu");
        const ProcessResult r =
            qsim({"export-fmu", "--fmi", std::to_string(version), "--output", path});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return path;
    }
};

TEST_F(FmuFiles, ExportLaysOutBothVersionsAsTheStandardDoes) {
    for (int version : {3, 2}) {
        SCOPED_TRACE(version);
        const auto members = readZip(fmu(version));
        std::vector<std::string> names;
        for (const Member &m : members) names.push_back(m.name);
        auto has = [&](const std::string &n) {
            return std::find(names.begin(), names.end(), n) != names.end();
        };
        EXPECT_TRUE(has("modelDescription.xml"));
        EXPECT_TRUE(has("documentation/index.html"));
        EXPECT_TRUE(has("sources/custom_output_fcn.c"));
        EXPECT_TRUE(
            has(version == 3 ? "binaries/x86_64-linux/Quillet.so" : "binaries/linux64/Quillet.so"));
        // One comparison covers both directions: version 3 must have the file and version 2 must
        // not.
        EXPECT_EQ(has("sources/buildDescription.xml"), version == 3);
        // The build's own FMU is the same file.
        const std::string built = (fs::path(QSIM_TEST_QSIM).parent_path() /
                                   ("Quillet-fmi" + std::to_string(version) + ".fmu"))
                                      .string();
        EXPECT_EQ(readZip(built).size(), members.size());
    }
    // The default output, in the working folder.
    const ProcessResult r = runProcess(QSIM_TEST_QSIM, {"export-fmu"}, {}, 60, dir.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("Quillet.fmu")));
    EXPECT_EQ(qsim({"export-fmu", "--fmi", "2", "--platforms", "aarch64"}).exitCode, 2);
}

TEST_F(FmuFiles, ModelDescriptionsCarryTheRequiredAttributes) {
    const auto xml3 = elements(contentOf(readZip(fmu(3)), "modelDescription.xml"));
    const auto &root3 = xml3.at("fmiModelDescription").at(0);
    EXPECT_EQ(root3.at("fmiVersion"), "3.0");
    EXPECT_EQ(root3.at("modelName"), "Quillet");
    EXPECT_EQ(root3.at("instantiationToken"), QUILLET_FMU_TOKEN);
    EXPECT_EQ(xml3.at("CoSimulation").at(0).at("modelIdentifier"), "Quillet");
    EXPECT_EQ(xml3.at("ModelExchange").at(0).at("modelIdentifier"), "Quillet");
    const auto &vars = xml3.at("Float32");
    // Stops here if the count is off, since operator[] below does not check its index. The at()
    // calls throw on a missing element or attribute, which gtest reports as a failure of this
    // test.
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].at("name"), "u");
    EXPECT_EQ(vars[0].at("causality"), "input");
    EXPECT_EQ(vars[0].at("variability"), "continuous");
    EXPECT_EQ(vars[0].at("valueReference"), "1");
    EXPECT_EQ(vars[1].at("name"), "y");
    EXPECT_EQ(vars[1].at("causality"), "output");
    EXPECT_EQ(vars[1].at("valueReference"), "2");
    EXPECT_EQ(xml3.at("Output").at(0).at("valueReference"), "2");
    // In FMI 3.0 this refers to value references: output 2 (y) depends on 1 (u).
    EXPECT_EQ(xml3.at("Output").at(0).at("dependencies"), "1");
    const auto &experiment = xml3.at("DefaultExperiment").at(0);
    EXPECT_EQ(experiment.at("stepSize"), "0.001");
    EXPECT_EQ(experiment.at("stopTime"), "10");

    const auto xml2 = elements(contentOf(readZip(fmu(2)), "modelDescription.xml"));
    const auto &root2 = xml2.at("fmiModelDescription").at(0);
    EXPECT_EQ(root2.at("fmiVersion"), "2.0");
    EXPECT_EQ(root2.at("guid"), QUILLET_FMU_TOKEN);
    const auto &scalars = xml2.at("ScalarVariable");
    ASSERT_EQ(scalars.size(), 2u);
    EXPECT_EQ(scalars[1].at("causality"), "output");
    EXPECT_EQ(scalars[1].at("variability"), "continuous");
    // In FMI 2.0 the type is a child element of ScalarVariable, so two variables give two Real
    // entries in the flat map.
    EXPECT_EQ(xml2.at("Real").size(), 2u);
    // FMI 2.0 counts variables by their position in the list, starting at 1, not by value
    // reference: index 2 is the second ScalarVariable, y, and its dependency 1 is the first, u.
    EXPECT_EQ(xml2.at("Unknown").at(0).at("index"), "2");
    EXPECT_EQ(xml2.at("Unknown").at(0).at("dependencies"), "1");
    EXPECT_EQ(xml2.at("CoSimulation").at(0).at("modelIdentifier"), "Quillet");
}

TEST_F(FmuFiles, VerifyIsBitIdenticalInBothVersionsAndInterfaceTypes) {
    if (!QSIM_TEST_HAVE_SIL) GTEST_SKIP() << "verify needs the SIL pieces";
    for (int version : {3, 2}) {
        const std::string path = fmu(version);
        for (const char *interface : {"cs", "me"}) {
            SCOPED_TRACE(std::to_string(version) + interface);
            const ProcessResult r =
                qsim({"verify", "--fmu", path, "--fmu-interface", interface, "--stop-time", "1",
                      "--no-plot", "--output-dir",
                      dir.file(std::string("v") + interface + std::to_string(version))});
            EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
            // The spacing is part of the match, so a change to the table's column widths breaks
            // this test. The 1001 fits 1 s at the 0.001 s step: 1000 steps and the sample at time
            // 0.
            EXPECT_NE(r.out.find("fmu           1001  yes"), std::string::npos) << r.out;
        }
    }
}

TEST_F(FmuFiles, SpecialValuesRunBitForBitThroughBothVersions) {
    const std::string input = dir.file("u.csv");
    {
        // The enclosing block closes the stream, so the rows are on disk before the program reads
        // them.
        std::ofstream csv(input);
        // Values at the edges of float: NaNs that differ in sign and payload, both infinities,
        // both zeros, 1e-45, which rounds to the smallest subnormal, the largest subnormal
        // (negative) and the largest finite value in both signs.
        csv << "u\nnan(0x200001)\n-nan\nnan\ninf\n-inf\n0\n-0\n1e-45\n-1.1754942e-38\n"
               "3.4028235e38\n-3.4028235e38\n3.1415927\n-988203.875\n";
    }
    std::string reference;
    for (int version : {3, 2}) {
        for (const char *interface : {"cs", "me"}) {
            const std::string out = dir.file("y.csv");
            const ProcessResult r =
                qsim({"run", "--mode", "fmu", "--fmu", fmu(version), "--fmu-interface", interface,
                      "--input", input, "--output", out});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            std::ifstream in(out);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            // Filled in the first round only (version 3, cs). The other three rounds compare with
            // the same text, so all four combinations must agree with each other as well.
            if (reference.empty()) {
                // The normal mode's plug-in is the reference here: the direct call's copy.
                const ProcessResult normal =
                    qsim({"run", "--input", input, "--output", dir.file("n.csv")});
                ASSERT_EQ(normal.exitCode, 0) << normal.err;
                std::ifstream n(dir.file("n.csv"));
                reference.assign(std::istreambuf_iterator<char>(n), {});
            }
            EXPECT_EQ(text, reference) << version << interface;
        }
    }
}

TEST_F(FmuFiles, SweepThroughTheFmuMatchesTheDirectCall) {
    const ProcessResult r =
        qsim({"sweep", "--count", "200000", "--modes", "fmu", "--fmu", fmu(3), "--threads", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // Without --fmu the fmu mode has nothing to load, and the command must fail with status 2.
    EXPECT_EQ(qsim({"sweep", "--count", "10", "--modes", "fmu"}).exitCode, 2);
}

TEST_F(FmuFiles, HelpLoadsNeitherTheZipNorTheXmlLibraryAndAnFmuRunLoadsBoth) {
    // LD_DEBUG=libs makes the glibc loader log each library search and initialisation on standard
    // error, which shows what the process really loaded.
    const ProcessResult help = qsim({"--help"}, {"LD_DEBUG=libs"});
    ASSERT_EQ(help.exitCode, 0);
    // Proves that the loader's log is there at all. Without it the two checks below would pass on
    // empty output.
    ASSERT_NE(help.err.find("calling init:"), std::string::npos);
    EXPECT_EQ(help.err.find("libzip"), std::string::npos);
    EXPECT_EQ(help.err.find("libexpat"), std::string::npos);
    const ProcessResult run =
        qsim({"run", "--mode", "fmu", "--fmu", fmu(3), "--stop-time", "0.01"}, {"LD_DEBUG=libs"});
    // The log is long, so a failure shows only its last 2000 characters; the guard keeps the
    // subtraction from wrapping on a shorter one.
    ASSERT_EQ(run.exitCode, 0) << run.err.substr(run.err.size() > 2000 ? run.err.size() - 2000 : 0);
    EXPECT_NE(run.err.find("libzip"), std::string::npos);
    EXPECT_NE(run.err.find("libexpat"), std::string::npos);
}

// Each hostile or damaged FMU: exit 2, the reason named, nothing left in the temporary folder,
// nothing written outside it.
TEST_F(FmuFiles, HostileAndDamagedFmusAreRefusedAndLeaveNothingBehind) {
    const std::vector<Member> good = readZip(fmu(3));
    ASSERT_FALSE(good.empty());
    // Copies the good FMU without the member named by the second argument, then appends the extra
    // ones. To replace a member, pass its name there too, because writeZip fails on a duplicate.
    auto with = [&](std::vector<Member> extra, const std::string &without = "") {
        std::vector<Member> members;
        for (const Member &m : good)
            if (m.name != without) members.push_back(m);
        for (Member &m : extra) members.push_back(std::move(m));
        return members;
    };
    std::string xml = contentOf(good, "modelDescription.xml");
    std::string renamed = xml;
    // Eight is the length of name="u". If the text were not found, replace would throw and the
    // test would fail, so an unaltered copy cannot slip through.
    renamed.replace(renamed.find("name=\"u\""), 8, "name=\"w\"");
    std::string entity = xml;
    // A document type has to come before the root element. The entities are tiny (b expands to 50
    // characters), so the refusal must come from the declaration itself and not from a size limit.
    entity.insert(entity.find("<fmiModelDescription"),
                  "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>\n");
    struct Case {
        const char *what;
        std::vector<Member> members;
        std::vector<std::string> extraArgs;
        const char *says;
    };
    // Climbs one level out of wherever the archive is unpacked. The test folder's name is in it so
    // that the file can be told from that of another run.
    const std::string escape = "../" + dir.path().filename().string() + "_escaped.txt";
    // The huge member is 268435457 bytes, one more than 256 MiB. For the symbolic link, the
    // member's content is the link's target, as zip files store it. The 'z' case uses the
    // undamaged FMU and goes wrong through its arguments alone.
    const std::vector<Case> cases = {
        {"zip slip", with({{escape, "x"}}), {}, "leads out of the FMU"},
        {"absolute path", with({{"/tmp/qsim_fmu_test_absolute", "x"}}), {}, "absolute path"},
        {"symbolic link", with({{"resources/link", "/etc/passwd", 0120777}}), {}, "symbolic link"},
        {"huge member",
         with({{"resources/huge", std::string((256u << 20) + 1, '\0')}}),
         {},
         "more than 256 MiB"},
        {"missing binary",
         with({}, "binaries/x86_64-linux/Quillet.so"),
         {},
         "no binary for this platform"},
        {"no such variable",
         with({{"modelDescription.xml", renamed}}, "modelDescription.xml"),
         {},
         "names no variable 'u'"},
        {"named variable missing", good, {"--fmu-output", "z"}, "names no variable 'z'"},
        {"entities",
         with({{"modelDescription.xml", entity}}, "modelDescription.xml"),
         {},
         "document type"},
        {"no description", with({}, "modelDescription.xml"), {}, "no modelDescription.xml"},
    };
    // A temporary folder used for nothing else, so that any entry found in it after a run was left
    // there by the program.
    TempFolder tmp{"fmu_tmp"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("bad.fmu");
        writeZip(path, c.members);
        for (const char *command : {"run", "verify"}) {
            std::vector<std::string> args = {command, "--fmu",        path,           "--stop-time",
                                             "0.01",  "--output-dir", dir.file("out")};
            // The run command selects the FMU through its mode and gets no output folder; only
            // verify is given one, which is what the check on "out" below is about.
            if (std::string(command) == "run") args = {"run", "--mode", "fmu", "--fmu", path};
            args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
            const ProcessResult r = qsim(args, {"TMPDIR=" + tmp.path().string()});
            EXPECT_EQ(r.exitCode, 2) << command << ": " << r.err;
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_TRUE(fs::is_empty(tmp.path())) << command;
        }
        EXPECT_FALSE(fs::exists(dir.path().parent_path() /
                                (dir.path().filename().string() + "_escaped.txt")));
        // A refused FMU must not even leave an empty output folder behind.
        EXPECT_FALSE(fs::exists(dir.file("out")));
    }
    EXPECT_FALSE(fs::exists("/tmp/qsim_fmu_test_absolute"));
    writeZip(dir.file("bad.fmu"), {});
    std::ofstream(dir.file("notzip.fmu")) << "not a zip";
    const ProcessResult r = qsim({"run", "--mode", "fmu", "--fmu", dir.file("notzip.fmu")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("not a readable zip file"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qsim::testing

namespace qsim::testing {
namespace {

// An importer that builds the FMU from its sources: the build description's files compile with
// its own options (each a separate compiler option) into a library with the FMI entry points.
TEST(FmuSources, CompileWithTheBuildDescriptionsOptions) {
    TempFolder dir{"fmu_sources"};
    const std::string fmuFile = dir.file("Q3.fmu");
    ASSERT_EQ(
        runProcess(QSIM_TEST_QSIM, {"export-fmu", "--fmi", "3", "--output", fmuFile}).exitCode, 0);
    const auto members = readZip(fmuFile);
    fs::create_directories(dir.path() / "sources");
    for (const Member &m : members) {
        // Searching backwards from position 0 can match only at the start, so this keeps just the
        // names that begin with "sources/".
        if (m.name.rfind("sources/", 0) != 0) continue;
        std::ofstream(dir.path() / m.name, std::ios::binary) << m.content;
    }
    const auto build = elements(contentOf(members, "sources/buildDescription.xml"));
    const std::string options = build.at("SourceFileSet").at(0).at("compilerOptions");
    // A list joined with semicolons would pass through the split at blanks below as a single word,
    // and the compiler would get one meaningless option.
    EXPECT_EQ(options.find(';'), std::string::npos) << options;
    std::vector<std::string> args = {"-std=c11", "-shared", "-fPIC", "-o", dir.file("Quillet.so")};
    // Splits at blanks: "-O2 -g" gives "-O2", moves on to 4, finds no further blank, takes "-g"
    // and ends. Doubled blanks give empty words, which are dropped because the compiler would take
    // an empty argument for a file name.
    for (size_t at = 0; at < options.size();) {
        const size_t blank = options.find(' ', at);
        const std::string word =
            options.substr(at, blank == std::string::npos ? blank : blank - at);
        if (!word.empty()) args.push_back(word);
        at = blank == std::string::npos ? options.size() : blank + 1;
    }
    ASSERT_FALSE(build.at("SourceFile").empty());
    for (const auto &file : build.at("SourceFile"))
        args.push_back((dir.path() / "sources" / file.at("name")).string());
    // Comes after the sources because the linker may resolve a library only against the objects
    // named before it.
    args.push_back("-lm");
    const ProcessResult cc = runProcess("/usr/bin/cc", args);
    ASSERT_EQ(cc.exitCode, 0) << cc.err;
    const ProcessResult symbols = runProcess("/usr/bin/nm", {"-D", dir.file("Quillet.so")});
    // In nm's output T marks a function defined and exported by the library; one that is merely
    // referenced would show as U.
    EXPECT_NE(symbols.out.find(" T fmi3InstantiateCoSimulation"), std::string::npos) << symbols.out;
}

}  // namespace
}  // namespace qsim::testing
