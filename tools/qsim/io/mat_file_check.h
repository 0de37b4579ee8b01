/* A check of a version 5 MAT-file's structure before libmatio reads it. The library sizes its
 * allocations by the counts in the file (dimensions, field counts, element lengths) without
 * comparing them with what the file holds, so a few changed bytes can make it allocate
 * gigabytes or read past its buffers. The check walks every data element, compressed ones as
 * they inflate (never held whole, so a small file that inflates to gigabytes costs the check no
 * memory), and refuses a file whose lengths and counts do not fit in the bytes that are really
 * there, or a compressed element that inflates to more than its array's dimensions need. */
#ifndef QUILLET_TOOLS_QSIM_MAT_FILE_CHECK_H
#define QUILLET_TOOLS_QSIM_MAT_FILE_CHECK_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qsim::tool {

// nullopt when every element of the file fits; else the reason, without the file's name. names
// (if given) gets the name of each variable in the file's order, as its bytes are (up to the
// NULs that pad it), duplicates and odd bytes included.
std::optional<std::string> checkMatBytes(const uint8_t *data, size_t size,
                                         std::vector<std::string> *names = nullptr);

// Reads the file (a regular file, at most maxBytes) and checks it; nullopt or the reason.
std::optional<std::string> checkMatFile(const std::string &path, size_t maxBytes = size_t(1) << 31,
                                        std::vector<std::string> *names = nullptr);

}  // namespace qsim::tool

#endif
