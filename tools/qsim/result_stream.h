/* Standard output reserved for results. With "--output -" the CSV is the only thing on standard
 * output: from reserveStandardOutput() on, whatever else would print there (the plug-ins'
 * mexPrintf, the transport library's trace lines, the XIL application and other children that
 * inherit it) goes to standard error, and the results go to resultDescriptor(). */
#ifndef QUILLET_TOOLS_QSIM_RESULT_STREAM_H
#define QUILLET_TOOLS_QSIM_RESULT_STREAM_H

namespace qsim::tool {

// Moves the real standard output aside and points descriptor 1 at standard error. Call before
// anything is printed or started. Idempotent.
void reserveStandardOutput();

// Where results go: the real standard output (descriptor 1 unless reserved).
int resultDescriptor();

}  // namespace qsim::tool

#endif
