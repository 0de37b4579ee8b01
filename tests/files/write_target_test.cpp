/* Where a result file really goes: links followed only through folders no one else can change,
 * and only onto a regular file or a character device; a FIFO or socket refused, for writing and
 * for reading, without ever blocking. */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "temp_folder.h"
#include "write_target.h"

namespace {

namespace fs = std::filesystem;
using qsim::files::openForReading;
using qsim::files::resolveWriteTarget;
using qsim::files::WriteTarget;
using qsim::testing::TempFolder;

// Builds a small tree of files, folders, links and a FIFO, then asks where a write to each path
// would land or why it is refused. SetUp makes the tree anew for each test, and the tests reach it
// through dir_. The first test walks a table of paths through resolveWriteTarget, the second
// checks the mode it reports, and the third turns to openForReading. Results are checked with ok()
// before the value or the error is taken.
class WriteTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_.path() / "real");
        ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
        std::ofstream(dir_.file("real/file.csv")) << "x\n";
        // The exact mode matters: KeepsThePermissionsOfTheUsersOwnFile expects 0640 back.
        ASSERT_EQ(chmod(dir_.file("real/file.csv").c_str(), 0640), 0);
        // A folder anyone may change (and one they may not rename from, as /tmp).
        fs::create_directory(dir_.path() / "open");
        // The mode is set by chmod because the permissions create_directory asks for are cut down
        // by the umask, which would usually take away the write bit for others.
        ASSERT_EQ(chmod(dir_.file("open").c_str(), 0777), 0);
        std::ofstream(dir_.file("open/file.csv")) << "x\n";
        fs::create_directory(dir_.path() / "sticky");
        // The write bits are those of "open", but the sticky bit lets only a file's owner, the
        // folder's owner or root rename or delete an entry. That one bit is why to_sticky.csv is
        // followed and to_open.csv is refused.
        ASSERT_EQ(chmod(dir_.file("sticky").c_str(), 01777), 0);
        std::ofstream(dir_.file("sticky/file.csv")) << "x\n";
        const struct {
            const char *link, *to;
        } links[] = {{"to_file.csv", "real/file.csv"},
                     {"to_fifo.csv", "fifo"},
                     {"to_null.csv", "/dev/null"},
                     {"to_open.csv", "open/file.csv"},
                     {"to_sticky.csv", "sticky/file.csv"},
                     {"dangling.csv", "nowhere.csv"},
                     {"folder_link", "real"},
                     {"open/link.csv", "../real/file.csv"},
                     {"loop.csv", "loop.csv"}};
        // symlink stores the target text unchecked, so the dangling and the looping link can be
        // made. A relative target is resolved from the link's own folder: open/link.csv with
        // "../real/file.csv" reaches real/file.csv.
        for (const auto &l : links) ASSERT_EQ(symlink(l.to, dir_.file(l.link).c_str()), 0);
    }
    TempFolder dir_;
};

TEST_F(WriteTargetTest, FollowsOnlyWhatNoOneElseCanChange) {
    const struct Case {
        const char *path;
        const char *goesTo;  // relative to the folder; "" when refused
        WriteTarget::Kind kind;
        const char *refusal;
    } cases[] = {
        {"new.csv", "new.csv", WriteTarget::Kind::NewFile, ""},
        {"real/file.csv", "real/file.csv", WriteTarget::Kind::RegularFile, ""},
        {"to_file.csv", "real/file.csv", WriteTarget::Kind::RegularFile, ""},
        {"folder_link/file.csv", "real/file.csv", WriteTarget::Kind::RegularFile, ""},
        {"real/../real/./file.csv", "real/file.csv", WriteTarget::Kind::RegularFile, ""},
        {"to_sticky.csv", "sticky/file.csv", WriteTarget::Kind::RegularFile, ""},
        {"dangling.csv", "dangling.csv", WriteTarget::Kind::NewFile, ""},
        {"to_null.csv", "", WriteTarget::Kind::Device, ""},
        {"open/file.csv", "open/file.csv", WriteTarget::Kind::RegularFile, ""},
        {"fifo", "", {}, "it is a FIFO"},
        {"to_fifo.csv", "", {}, "which is a FIFO"},
        {"to_open.csv", "", {}, "other users can change"},
        {"open/link.csv", "", {}, "in a folder that other users can change"},
        {"real", "", {}, "it is a directory"},
        {"real/file.csv/x.csv", "", {}, "is not a folder"},
        {"no/such/y.csv", "", {}, "does not exist"},
        {"loop.csv", "", {}, "too many symbolic links"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        auto found = resolveWriteTarget(dir_.path() / c.path);
        // An empty refusal marks a row that must succeed. Refused rows leave kind as {}, a
        // placeholder that is not compared because the loop moves on here.
        if (*c.refusal) {
            ASSERT_FALSE(found.ok());
            EXPECT_NE(found.error().find(c.refusal), std::string::npos) << found.error();
            continue;
        }
        ASSERT_TRUE(found.ok()) << found.error();
        EXPECT_EQ(found.value().kind, c.kind);
        // The /dev/null row is accepted with an empty goesTo, so only its kind is checked.
        if (*c.goesTo) {
            // Canonical form removes links in the temporary folder's own path and allows a last
            // name that does not exist yet, as for new.csv. A dangling link counts as not
            // existing, so dangling.csv stays under its own name and does not become nowhere.csv.
            EXPECT_EQ(found.value().path, fs::weakly_canonical(dir_.path() / c.goesTo));
        }
    }
}

TEST_F(WriteTargetTest, KeepsThePermissionsOfTheUsersOwnFile) {
    auto found = resolveWriteTarget(dir_.path() / "real/file.csv");
    ASSERT_TRUE(found.ok()) << found.error();
    ASSERT_TRUE(found.value().keptMode);
    EXPECT_EQ(*found.value().keptMode, 0640u);
}

TEST_F(WriteTargetTest, ReadingRefusesAFifoAndASocketWithoutBlocking) {
    const std::string socketPath = dir_.file("sock");
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, so that one zero byte of the cleared address is left to end the path; copy
    // adds none itself.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Nothing holds the FIFO open for writing, so a plain blocking open for reading would wait
    // here for good and the test would hang instead of failing.
    for (const char *name : {"fifo", "to_fifo.csv"}) {
        auto opened = openForReading(dir_.path() / name);
        ASSERT_FALSE(opened.ok()) << name;
        EXPECT_NE(opened.error().find("FIFO"), std::string::npos) << opened.error();
    }
    auto sock = openForReading(socketPath);
    EXPECT_FALSE(sock.ok());
    close(s);
    auto file = openForReading(dir_.path() / "to_file.csv");
    ASSERT_TRUE(file.ok()) << file.error();
    // A successful open hands over a descriptor that the caller must close.
    close(file.value());
    auto none = openForReading(dir_.path() / "none.csv");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "no such file");
}

}  // namespace
