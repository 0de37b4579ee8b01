/* Unpacking an FMU into a private folder with libzip, refusing what a careless importer would
 * write outside it or without end: absolute names, "..", backslashes, links, members listed
 * twice, members or a whole larger than the limits. On any refusal the folder is removed. */
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fmu_import.h"
#include "log.h"

namespace qsim::tool::fmu {
namespace {

// Turns an FMU file into a folder of its unpacked members, owned by an Archive object.
// Archive::unpack checks and opens the file, creates the folder and hands both to unpackInto,
// which tests each member's name, type and size before it writes that member. Errors travel up as
// text, each level adding what it knows. The folder lives exactly as long as the Archive, so a
// failed unpacking and a finished use clean up through the same destructor.
constexpr uint64_t kMaxMemberBytes = 256ull << 20;  // one member, unpacked
constexpr uint64_t kMaxTotalBytes = 1ull << 30;     // the whole FMU, unpacked
// The refusal messages below spell out the limits as text, so a changed limit needs its message
// changed too.
constexpr zip_int64_t kMaxMembers = 10000;
constexpr size_t kMaxNameLength = 1024;

std::string zipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object and is copied before zip_error_fini releases it.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Why a member's name cannot be unpacked safely, or "" when it can.
std::string nameProblem(const std::string &name) {
    if (name.empty()) return "an empty name";
    if (name.size() > kMaxNameLength) return "a name longer than 1024 bytes";
    if (name[0] == '/') return "an absolute path";
    if (name.find('\\') != std::string::npos) return "a backslash in its name";
    size_t start = 0;
    // The <= lets a trailing slash have its last, empty part: "a/b/" gives "a", "b" and "" at the
    // end, which is accepted. In "a//b" the empty part ends before the name does and is refused.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        // Whole components are compared, so "a/../b" is refused and "a/..b" is not.
        if (part == "..") return "a path that leads out of the FMU (\"..\")";
        if (part.empty() && end != name.size()) return "an empty path component";
        start = end + 1;
    }
    return "";
}

// mkdir -p of a relative path below root, every level a new or existing real folder.
bool makeFolders(const std::filesystem::path &root, const std::string &relative) {
    std::filesystem::path at = root;
    for (const auto &part : std::filesystem::path(relative)) {
        at /= part;
        if (mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return false;
        struct stat st;
        // lstat does not follow links, so an existing link to a folder fails here, as does a file
        // of that name. This check is what makes it right to let EEXIST pass above.
        if (lstat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
    return true;
}

struct ZipCloser {
    // Discarding closes the archive without trying to write anything back to the file.
    void operator()(zip_t *z) const { zip_discard(z); }
};

// Unpacks every member into root; the refusal's text or nullopt.
std::optional<std::string> unpackInto(zip_t *zip, const std::filesystem::path &root) {
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0) return std::string("cannot list the members");
    if (count > kMaxMembers)
        return std::to_string(count) + " members, more than the 10000 an FMU may have here";
    uint64_t total = 0;
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // Name and size are both used below without further checks, so an entry lacking either is
        // refused.
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
            return "member " + std::to_string(i) + ": " + zip_strerror(zip);
        const std::string name = st.name;
        const std::string shown = "member '" + log::shown(name) + "'";
        if (std::string problem = nameProblem(name); !problem.empty())
            return shown + ": " + problem;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Archives made on Unix keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF,
        // octal 120777, a symbolic link. For other systems these bits are not read as a mode.
        if (zip_file_get_external_attributes(zip, static_cast<zip_uint64_t>(i), 0, &system,
                                             &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX) {
            const mode_t mode = static_cast<mode_t>(attributes >> 16);
            if (S_ISLNK(mode)) return shown + ": a symbolic link";
            // A mode without type bits is let through, since it says nothing about the kind of
            // member.
            if ((mode & S_IFMT) != 0 && !S_ISREG(mode) && !S_ISDIR(mode))
                return shown + ": neither a file nor a folder";
        }
        // back() is valid because nameProblem has refused empty names.
        if (name.back() == '/') {
            if (!makeFolders(root, name)) return shown + ": cannot make the folder";
            continue;
        }
        if (st.size > kMaxMemberBytes)
            return shown + ": " + std::to_string(st.size) + " bytes unpacked, more than 256 MiB";
        // The total counts declared sizes, before anything of this member is written. It cannot
        // wrap, as at most 256 MiB is added to at most 1 GiB.
        total += st.size;
        if (total > kMaxTotalBytes) return "more than 1 GiB unpacked in all";
        const std::filesystem::path target = root / name;
        const std::string parent = std::filesystem::path(name).parent_path().string();
        if (!parent.empty() && !makeFolders(root, parent))
            return shown + ": cannot make its folder";
        // O_EXCL makes open fail if the name exists already, which is how a member listed twice is
        // noticed instead of overwriting the first.
        const int fd =
            open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return shown + (errno == EEXIST ? std::string(": listed twice")
                                            : ": " + std::string(std::strerror(errno)));
        zip_file_t *file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (!file) {
            close(fd);
            return shown + ": " + zip_strerror(zip);
        }
        uint64_t written = 0;
        std::optional<std::string> failure;
        // Failures leave the loop by break, not return, so that the member and the descriptor are
        // both closed below.
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
            if (n < 0) {
                failure = shown + ": damaged (" + zip_strerror(zip) + ")";
                break;
            }
            if (n == 0) break;
            written += static_cast<uint64_t>(n);
            // The declared size bounds what is written, whatever the data says.
            if (written > st.size) {
                failure = shown + ": more data than its declared size";
                break;
            }
            if (write(fd, buffer.data(), static_cast<size_t>(n)) != n) {
                failure = shown + ": cannot write it: " + std::strerror(errno);
                break;
            }
        }
        zip_fclose(file);
        // close can report a write error that write did not, but an earlier failure keeps its own
        // message.
        if (close(fd) != 0 && !failure) failure = shown + ": " + std::strerror(errno);
        if (failure) return failure;
        // The loop stops at too much data; this catches too little.
        if (written != st.size) return shown + ": shorter than its declared size";
    }
    return std::nullopt;
}

}  // namespace

Expected<std::unique_ptr<Archive>, std::string> Archive::unpack(const std::string &fmuPath) {
    const std::string shown = "FMU '" + log::shown(fmuPath) + "'";
    struct stat st;
    if (stat(fmuPath.c_str(), &st) != 0) return shown + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return shown + ": not a file";
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(
        zip_open(fmuPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip) return shown + ": not a readable zip file (" + zipError(code) + ")";
    const char *tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so the pattern must be a writable string and
    // afterwards holds the folder's real name. An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qsim-fmu-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return shown + ": cannot make a private folder to unpack it: " + std::strerror(errno);
    // From here the Archive owns the folder, so the return on failure below also removes whatever
    // was already unpacked.
    std::unique_ptr<Archive> archive(new Archive(pattern));
    if (auto e = unpackInto(zip.get(), archive->root())) return shown + ": " + *e;
    return archive;
}

Archive::~Archive() {
    std::error_code ec;
    // With the error code argument a failed removal does not throw, which a destructor must avoid;
    // the error is dropped.
    std::filesystem::remove_all(root_, ec);
}

}  // namespace qsim::tool::fmu
