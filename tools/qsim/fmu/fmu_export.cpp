/* qsim export-fmu. The build stages each FMU's tree (bin/fmu/fmi<N>/: modelDescription.xml,
 * binaries/, sources/, documentation/); the cross build of a Linux user-mode target adds its
 * FMI 3.0 binary under bin/targets/<name>/fmu/. This writes the chosen pieces into one zip, the
 * file whole or not at all. */
#include "fmu_export.h"

#include <zip.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "atomic_file.h"
#include "deferred_options.h"
#include "exit_status.h"
#include "fmu_import.h"
#include "locations.h"
#include "log.h"

namespace qsim::tool {
namespace {

namespace fs = std::filesystem;

// Packs a staged FMU tree, plus a cross-built binary when asked for, into one zip.
// addExportFmuCommand binds the command line to an ExportFmuOptions, which exportFmuCommand later
// reads. That function first gathers a sorted list of Member entries and checks that the requested
// binaries exist, so a missing piece ends the command before any output is begun. Then it opens
// the zip at the temporary path given by writeFileAtomically, lets addMembers queue the entries
// and closes it. The file contents must stay in memory until that close, because libzip reads them
// only then.
struct Member {
    std::string name;  // in the zip
    fs::path source;
};

std::optional<std::string> addMembers(zip_t *zip, const std::vector<Member> &members,
                                      std::vector<std::string> &contents) {
    // The reserve keeps the strings from moving: libzip holds pointers to their bytes, and a short
    // string stores its bytes inside the object, so a reallocation would leave those pointers
    // dangling.
    contents.reserve(members.size());
    for (const Member &m : members) {
        std::ifstream in(m.source, std::ios::binary);
        if (!in) return "cannot read " + m.source.string();
        std::ostringstream bytes;
        bytes << in.rdbuf();
        contents.push_back(bytes.str());
        // The last argument 0 leaves the buffer with the caller; libzip neither copies nor frees
        // it.
        zip_source_t *source =
            zip_source_buffer(zip, contents.back().data(), contents.back().size(), 0);
        if (!source) return std::string("zip: ") + zip_strerror(zip);
        const zip_int64_t index = zip_file_add(zip, m.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only when it succeeds, so after a failure it has
            // to be freed here.
            zip_source_free(source);
            return "zip: " + m.name + ": " + zip_strerror(zip);
        }
        const bool program = m.name.size() > 3 && m.name.substr(m.name.size() - 3) == ".so";
        // The Unix mode sits in the upper 16 bits of the external attributes: 0100644 is 0x81A4
        // and becomes 0x81A40000. A name ending in .so gets the execute bits as well.
        const zip_uint32_t mode = (program ? 0100755u : 0100644u) << 16;
        // The same build gives the same bytes: every member carries one fixed time.
        if (zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, mode) != 0 ||
            zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), 1577836800, 0) != 0)
            return "zip: " + m.name + ": " + zip_strerror(zip);
    }
    return std::nullopt;
}

}  // namespace

CLI::App *addExportFmuCommand(CLI::App &app, ExportFmuOptions &o) {
    CLI::App *cmd = app.add_subcommand(
        "export-fmu", "Write Quillet as an FMU (FMI 3.0 or 2.0, Co-Simulation and Model Exchange)");
    // The callback keeps a reference to o, and parsing writes into it, so o must outlive the parse
    // of app.
    addWhenChosen(*cmd, [cmd, &o] {
        cmd->add_option("--fmi", o.fmi, "FMI version: 3 or 2")
            ->check(CLI::IsMember({3, 2}))
            ->capture_default_str();
        cmd->add_option("--output", o.output, "The FMU file to write")->capture_default_str();
        // With the comma as delimiter, host,aarch64 arrives as two entries. The names themselves
        // are checked in exportFmuCommand.
        cmd->add_option("--platforms", o.platforms,
                        "Binaries to include, comma-separated: host, and (FMI 3.0) aarch64 where "
                        "its cross build exists (default host)")
            ->delimiter(',');
    });
    cmd->footer(
        "Contents: modelDescription.xml, binaries/<platform>/Quillet.so, sources/ (FMI 3.0 with "
        "buildDescription.xml), documentation/index.html.\n"
        "Examples:\n  qsim export-fmu\n  qsim export-fmu --fmi 2 --output Quillet-fmi2.fmu\n"
        "  qsim export-fmu --platforms host,aarch64");
    return cmd;
}

int exportFmuCommand(const ExportFmuOptions &opts) {
    const fs::path bin = executableDir();
    const fs::path stage = bin / "fmu" / ("fmi" + std::to_string(opts.fmi));
    if (!fs::is_regular_file(stage / "modelDescription.xml"))
        return usageError("export-fmu", "the FMI " + std::to_string(opts.fmi) +
                                            ".0 unit is not built (no " + stage.string() +
                                            "); build the target Quillet_fmi" +
                                            std::to_string(opts.fmi));
    std::vector<std::string> platforms =
        opts.platforms.empty() ? std::vector<std::string>{"host"} : opts.platforms;
    std::vector<Member> members;
    // Errors from the directory walk land in ec instead of being thrown. An error ends the loop
    // just as the end of the tree does, so ec is tested again after it.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(stage, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        // Names in the zip are relative to the stage and use forward slashes, which the prefix
        // test below also counts on.
        const std::string name = fs::relative(it->path(), stage).generic_string();
        // Binaries are chosen by --platforms.
        if (name.rfind("binaries/", 0) == 0 &&
            std::find(platforms.begin(), platforms.end(), "host") == platforms.end())
            continue;
        members.push_back({name, it->path()});
    }
    if (ec) return usageError("export-fmu", "cannot list " + stage.string() + ": " + ec.message());
    for (const std::string &p : platforms) {
        if (p == "host") {
            // The walk above has already collected the host binary with the rest of the stage, so
            // this only makes sure that it exists.
            const std::string name = "binaries/" + fmu::hostPlatform(opts.fmi) + "/Quillet.so";
            if (!fs::is_regular_file(stage / name))
                return usageError("export-fmu",
                                  "the host binary is not built (" + (stage / name).string() + ")");
            continue;
        }
        if (p != "aarch64")
            return usageError("export-fmu", "--platforms: unknown platform '" + log::shown(p) +
                                                "' (host, aarch64)");
        if (opts.fmi != 3)
            return usageError("export-fmu",
                              "--platforms aarch64: the aarch64 binary is built for FMI 3.0 "
                              "only (--fmi 3)");
        const fs::path binary =
            bin / "targets" / "aarch64" / "fmu" / "binaries" / "aarch64-linux" / "Quillet.so";
        if (!fs::is_regular_file(binary))
            return usageError("export-fmu",
                              "--platforms aarch64: no cross-built binary (" + binary.string() +
                                  "); install gcc-aarch64-linux-gnu and libc6-dev-arm64-cross and "
                                  "build pil_target_aarch64");
        // This binary lies outside the stage, so the walk cannot have found it and it is added by
        // hand.
        members.push_back({"binaries/aarch64-linux/Quillet.so", binary});
    }
    // Directory order is unspecified; sorting by name gives the zip the same member order on each
    // run.
    std::sort(members.begin(), members.end(),
              [](const Member &a, const Member &b) { return a.name < b.name; });
    const auto error = qsim::files::writeFileAtomically(
        opts.output, [&](const fs::path &temporary) -> std::optional<std::string> {
            int code = 0;
            zip_t *zip = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
            if (!zip)
                return "cannot start the zip file (libzip error " + std::to_string(code) + ")";
            // Declared out here and not in addMembers, because zip_close below still reads these
            // bytes.
            std::vector<std::string> contents;
            if (auto e = addMembers(zip, members, contents)) {
                // zip_discard drops the queued changes and frees the handle without writing
                // anything.
                zip_discard(zip);
                return e;
            }
            if (zip_close(zip) != 0) {
                // A failed zip_close leaves the archive open, so its message is copied first and
                // the handle then released with zip_discard.
                std::string text = std::string("zip: ") + zip_strerror(zip);
                zip_discard(zip);
                return text;
            }
            return std::nullopt;
        });
    // Failing to write gives kExitFailed, whereas the checks before it return through usageError.
    if (error) {
        log::error(*error);
        return kExitFailed;
    }
    log::info("wrote " + opts.output + " (FMI " + std::to_string(opts.fmi) + ".0, " +
              std::to_string(members.size()) + " files)");
    return kExitSuccess;
}

}  // namespace qsim::tool
