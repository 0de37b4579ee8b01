/*
 * Computes SHA-256 digests with libcrypto, for bytes in memory or for a file read in blocks. Both
 * go through one context object that remembers the first failure, so the result can be checked
 * once at the end, where an empty text means failure.
 */
#include "file_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qsim::files {
namespace {

struct DigestContext {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
    // Initialised after ctx, which it uses, so the order of these two members must stay.
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;

    bool update(const void *data, size_t size) {
        ok = ok && EVP_DigestUpdate(ctx.get(), data, size) == 1;
        return ok;
    }
    // The hex text, or empty when the library failed.
    std::string finish() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return "";
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        for (unsigned int i = 0; i < size; ++i) {
            // High half first: the byte 0xa7 becomes "a" and then "7".
            hex += kHex[digest[i] >> 4];
            hex += kHex[digest[i] & 15];
        }
        return hex;
    }
};

}  // namespace

// The result of update() needs no check, as finish() returns an empty text after a failure.
std::string sha256Hex(std::string_view bytes) {
    DigestContext digest;
    digest.update(bytes.data(), bytes.size());
    return digest.finish();
}

Expected<Sha256, std::string> sha256File(const std::filesystem::path &path) {
    auto failed = [&](const std::string &why) {
        return "cannot read '" + path.string() + "': " + why;
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                          std::fclose);
    if (!file) return failed(std::strerror(errno));
    DigestContext digest;
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (!digest.update(buffer, got)) return failed("the SHA-256 computation failed");
    }
    // fread() returns 0 both at the end and on an error; only this test tells them apart.
    if (std::ferror(file.get())) return failed(std::strerror(errno));
    std::string hex = digest.finish();
    if (hex.empty()) return failed("the SHA-256 computation failed");
    return Sha256{hex};
}

}  // namespace qsim::files
