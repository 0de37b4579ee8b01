/* SHA-256 of texts and files against the published test vectors (FIPS 180-2 appendix B). */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "file_digest.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using qsim::files::sha256File;
using qsim::files::sha256Hex;

// Holds the in-memory digest and the file digest to one table of expected hex strings, so both
// entry points must give the same answer for the same bytes. Each row is hashed as a text, then
// written to a file and hashed from there. A second test takes the failure path, where the result
// carries an error text in place of a digest: once for a missing file, once for a folder.
struct Vector {
    std::string message;
    const char *digest;
};

const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    // Longer than the file reader's buffer: the digest runs over several reads.
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(FileDigest, TextsAndFilesGiveThePublishedDigests) {
    qsim::testing::TempFolder folder("file_digest_test");
    const fs::path path = folder.path() / "message";
    for (const Vector &v : kVectors) {
        EXPECT_EQ(sha256Hex(v.message), v.digest) << v.message.size() << " bytes";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before sha256File opens it.
        std::ofstream(path, std::ios::binary) << v.message;
        auto digest = sha256File(path);
        ASSERT_TRUE(digest.ok()) << digest.error();
        EXPECT_EQ(digest.value().hex, v.digest) << v.message.size() << " bytes";
    }
}

TEST(FileDigest, AFileThatCannotBeReadIsNamedWithTheReason) {
    qsim::testing::TempFolder folder("file_digest_test");
    const fs::path missing = folder.path() / "missing";
    auto digest = sha256File(missing);
    ASSERT_FALSE(digest.ok());
    EXPECT_EQ(digest.error(), "cannot read '" + missing.string() + "': No such file or directory");
    // A folder opens but cannot be read.
    auto read = sha256File(folder.path());
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error().find("Is a directory"), std::string::npos) << read.error();
}

}  // namespace
