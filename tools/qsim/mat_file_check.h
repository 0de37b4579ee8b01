/* A check of a version 5 MAT-file's structure before libmatio reads it. The library sizes its
 * allocations by the counts in the file (dimensions, field counts, element lengths) without
 * comparing them with what the file holds, so a few changed bytes can make it allocate
 * gigabytes or read past its buffers. The check walks every data element, compressed ones as
 * they inflate (never held whole, so a small file that inflates to gigabytes costs the check no
 * memory), and refuses a file whose lengths and counts do not fit in the bytes that are really
 * there. */
#ifndef QUILLET_TOOLS_QSIM_MAT_FILE_CHECK_H
#define QUILLET_TOOLS_QSIM_MAT_FILE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace qsim::tool {

// nullopt when every element of the file fits; else the reason, without the file's name.
std::optional<std::string> checkMatBytes(const uint8_t *data, size_t size);

// Reads the file (a regular file, at most maxBytes) and checks it; nullopt or the reason.
std::optional<std::string> checkMatFile(const std::string &path, size_t maxBytes = size_t(1) << 31);

}  // namespace qsim::tool

#endif
