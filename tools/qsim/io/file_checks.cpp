/* Checks of the files a run reads and writes. */
#include "file_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "log.h"
#include "write_target.h"

namespace qsim::tool {
namespace fs = std::filesystem;
namespace {

// Tests whether the paths given to options can be used, answering nullopt or a message that names
// the option. checkDistinctFiles compares paths by what fileIdentity makes of them, so two
// spellings of one file are caught. The two checks for writing end in folderTakesFiles, which
// tries the folder by making a file there, and the check for reading opens the file and closes it
// again.
std::string quotedPath(const std::string &path) { return "'" + log::shown(path) + "'"; }

// Whether a new file can be made in folder: creates one with a private name and removes it.
std::optional<std::string> folderTakesFiles(const fs::path &folder) {
    // mkstemp writes the unique suffix over the six X in place, so probe must be a writable
    // string; afterwards it holds the real name, which unlink needs.
    std::string probe = (folder / ".qsim-write-check-XXXXXX").string();
    int fd = mkstemp(probe.data());
    if (fd < 0) return std::string(std::strerror(errno));
    close(fd);
    unlink(probe.c_str());
    return std::nullopt;
}

// What tells two paths apart: device and inode of a file that exists, else the full path with
// the links that exist followed; standard output for "-".
std::string fileIdentity(const std::string &path) {
    if (path == "-") return "standard output";
    struct stat st;
    // stat follows links, so a symbolic link, a hard link and another spelling of an existing file
    // all give the same text, such as "inode 5:12" for device 5, inode 12.
    if (stat(path.c_str(), &st) == 0)
        return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    // A dangling link names where it points: another result may make that file first.
    std::error_code ec;
    fs::path where = fs::absolute(path, ec);
    // A relative link counts from the folder that holds it: /a/out pointing to b/x becomes /a/b/x.
    // The limit of 40 ends a loop of links.
    for (int links = 0; links < 40 && fs::is_symlink(where, ec); ++links) {
        const fs::path pointed = fs::read_symlink(where, ec);
        if (ec) break;
        where = pointed.is_absolute() ? pointed : where.parent_path() / pointed;
    }
    // The file need not exist: the leading part that does is resolved and the rest is only tidied,
    // so new/../a.csv and a.csv come out equal.
    const fs::path full = fs::weakly_canonical(where, ec);
    return "path " + (ec ? where.string() : full.string());
}

// "--json 's.json'", "--json - (standard output)".
std::string described(const NamedPath &p) {
    return p.option +
           (p.path == "-" ? std::string(" - (standard output)") : " " + quotedPath(p.path));
}

}  // namespace

std::optional<std::string> checkDistinctFiles(const std::vector<NamedPath> &paths) {
    std::vector<std::string> identities;
    // Empty paths get an entry too, which keeps identities[i] matched to paths[i]; the loop below
    // passes over them.
    for (const NamedPath &p : paths) identities.push_back(fileIdentity(p.path));
    for (size_t i = 0; i < paths.size(); ++i) {
        for (size_t j = i + 1; j < paths.size(); ++j) {
            const NamedPath &a = paths[i], &b = paths[j];
            if (a.path.empty() || b.path.empty()) continue;  // not asked for
            // Two inputs may share a file; a clash needs at least one path that is written.
            if (!(a.written || b.written) || identities[i] != identities[j]) continue;
            // out is a path that is written, the earlier one if both are, so an unwritten other
            // must be an input.
            const NamedPath &out = a.written ? a : b, &other = a.written ? b : a;
            const std::string named = described(out), otherNamed = described(other);
            if (identities[i] == "standard output")
                return out.option + " - and " + other.option +
                       " - both write to standard output: give one of them a file";
            if (!other.written)
                return named + " is the file " + otherNamed +
                       " reads: the result would overwrite it; write the result elsewhere";
            return named + " and " + otherNamed +
                   " name the same file: one result would be lost; give each its own";
        }
    }
    return std::nullopt;
}

// The dot is kept and only the last extension counts: "a/b.tar.GZ" gives ".gz", and a name without
// an extension gives "". The cast is needed because tolower is undefined for negative char values.
std::string extensionOf(const std::string &path) {
    std::string ext = fs::path(path).extension().string();
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::optional<std::string> checkWritableFile(const std::string &option, const std::string &path) {
    if (path == "-") return std::nullopt;
    const std::string cannot = option + ": cannot write " + quotedPath(path) + ": ";
    if (path.empty() || path.back() == '/') return cannot + "that names a folder, not a file";
    std::error_code ec;
    if (fs::is_directory(path, ec)) return cannot + "it is a folder";
    auto found = files::resolveWriteTarget(path);
    if (!found.ok()) return cannot + log::shown(found.error());
    const files::WriteTarget &target = found.value();
    // A device is written in place; only its own permission counts.
    if (target.kind == files::WriteTarget::Kind::Device) {
        if (access(target.path.c_str(), W_OK) != 0) return cannot + std::strerror(errno);
        return std::nullopt;
    }
    // For anything but a device the folder of the resolved target is tried, not that of the path
    // as given; an existing file there is neither opened nor changed.
    const fs::path folder = target.path.parent_path();
    if (auto why = folderTakesFiles(folder)) {
        return cannot + "cannot create a file in " + quotedPath(folder.string()) + ": " + *why;
    }
    return std::nullopt;
}

std::optional<std::string> checkWritableFolder(const std::string &option, const std::string &path) {
    const std::string cannot = option + ": cannot write into " + quotedPath(path) + ": ";
    if (auto why = files::checkWriteFolder(path)) return cannot + log::shown(*why);
    std::error_code ec;
    fs::path folder = path.empty() ? fs::path(".") : fs::path(path);
    // The folder, or the nearest one above it that exists (the rest will be created).
    while (!fs::exists(folder, ec)) {
        // With only a existing, a/b/c climbs to a/b and then to a. A relative path of which
        // nothing exists runs out of parents and ends at the current folder; the comparison with
        // folder stops the climb at the root, which is its own parent.
        fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) {
            folder = ".";
            break;
        }
        folder = parent;
    }
    // Catches a path that runs through a file, such as notes.txt/out, where the climb stops at
    // notes.txt.
    if (!fs::is_directory(folder, ec)) return cannot + quotedPath(folder.string()) + " is a file";
    if (auto why = folderTakesFiles(folder)) {
        return cannot + "cannot create a file in " + quotedPath(folder.string()) + ": " + *why;
    }
    return std::nullopt;
}

std::optional<std::string> checkReadableFile(const std::string &option, const std::string &path) {
    const std::string cannot = option + ": cannot read " + quotedPath(path) + ": ";
    std::error_code ec;
    if (fs::is_directory(path, ec)) return cannot + "it is a folder";
    auto opened = files::openForReading(path);
    if (!opened.ok()) return cannot + opened.error();
    // The descriptor belongs to this function once the open succeeds, and only the success matters
    // here.
    close(opened.value());
    return std::nullopt;
}

}  // namespace qsim::tool
