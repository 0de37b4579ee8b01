/* The call trace: one line per call the host makes into a plug-in and per host service a
 * plug-in calls, e.g. "mdlOutputs(tid=0) -> ok". Off unless a stream is set. */
#ifndef QUILLET_HOST_TRACE_H
#define QUILLET_HOST_TRACE_H

#include <ostream>
#include <string>

#include "host/api.h"

namespace qsim::trace {

// Sends trace lines to out (null turns the trace off). The stream must outlive its use.
QSIM_API void setStream(std::ostream *out);
QSIM_API bool enabled();
// Writes one line (a newline is added).
QSIM_API void line(const std::string &text);

// Inside a run, each line begins with the time of the step being run ("t=0.15 "), the
// shortest text that reads back; clearRunTime() ends that when the run is over.
QSIM_API void setRunTime(double t);
QSIM_API void clearRunTime();
// Clears the run time when a run ends, however it ends.
struct RunTimeScope {
    RunTimeScope() = default;
    RunTimeScope(const RunTimeScope &) = delete;
    RunTimeScope &operator=(const RunTimeScope &) = delete;
    ~RunTimeScope() { clearRunTime(); }
};

// Quotes a C string for a trace line: "text", or null.
QSIM_API std::string quoted(const char *text);

}  // namespace qsim::trace

#endif
