/* Standard output reserved for results. With "--output -" the CSV is the only thing on standard
 * output: from reserveStandardOutput() on, whatever else would print there (the plug-ins'
 * mexPrintf, the transport library's trace lines, the XIL application and other children that
 * inherit it) goes to standard error, and the results go to resultDescriptor(). */
#ifndef QUILLET_TOOLS_QSIM_RESULT_STREAM_H
#define QUILLET_TOOLS_QSIM_RESULT_STREAM_H

#include <optional>
#include <string>
#include <string_view>

namespace qsim::tool {

// Moves the real standard output aside and points descriptor 1 at standard error. Call before
// anything is printed or started. Idempotent.
void reserveStandardOutput();

// Where results go: the real standard output (descriptor 1 unless reserved).
int resultDescriptor();

// Writes text to the results' standard output: nullopt, or "cannot write standard output: ...".
// A pipe closed by its reader (| head) is noted for resultPipeClosed().
std::optional<std::string> writeResultOutput(std::string_view text);

// A result file whole (files::writeFileAtomically), or standard output for "-".
std::optional<std::string> writeResultFile(const std::string &path, std::string_view text);

// True once a write of results found the reader of standard output gone: qsim then ends as
// tools in a pipe do, by SIGPIPE and without a word (host/interrupt.h endQuietly()).
bool resultPipeClosed();
void noteResultPipeClosed();

}  // namespace qsim::tool

#endif
