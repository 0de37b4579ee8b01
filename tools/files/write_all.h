// The one loop that writes a whole buffer to a descriptor: again after an interrupted or short
// write, until every byte is out or a write fails.
#ifndef QUILLET_TOOLS_FILES_WRITE_ALL_H
#define QUILLET_TOOLS_FILES_WRITE_ALL_H

#include <optional>
#include <string>
#include <string_view>

namespace qsim::files {

// nullopt when all of text was written; else the reason (the system's text for the error).
std::optional<std::string> writeAll(int fd, std::string_view text);

}  // namespace qsim::files

#endif  // QUILLET_TOOLS_FILES_WRITE_ALL_H
