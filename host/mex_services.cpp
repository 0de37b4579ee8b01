/* MEX services of mex.h: printing, warnings and host functions called by name. */
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "host/host_functions.h"
#include "host/mex_output.h"
#include "host/trace.h"
#include "mex.h"

namespace qsim {
namespace {

// Formats plug-in text, passes it to a replaceable sink, records warnings, and turns a failed host
// function call into an error struct. One process-wide state holds both sinks and the warning list
// under a single mutex. The printing functions copy the sink under the lock and call it after
// unlocking, so a sink may itself print, warn or install another sink without deadlock.
struct Output {
    std::mutex mutex;
    TextSink print;
    TextSink warn;
    std::vector<std::string> warnings;
};

Output &output() {
    static Output o;
    return o;
}

}  // namespace

void setPrintSink(TextSink sink) {
    std::lock_guard lock(output().mutex);
    output().print = std::move(sink);
}

void setWarningSink(TextSink sink) {
    std::lock_guard lock(output().mutex);
    output().warn = std::move(sink);
}

std::vector<std::string> warnings() {
    std::lock_guard lock(output().mutex);
    return output().warnings;
}

void clearWarnings() {
    std::lock_guard lock(output().mutex);
    output().warnings.clear();
}

}  // namespace qsim

extern "C" {

int mexPrintf(const char *format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass consumes the list it is given, so it gets the copy and args stays unread
    // for the writing pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The limit counts the terminating zero, which lands on the string's own terminator. For "%d"
    // with 42, n is 2 and the limit is 3. On a format error n is negative, the text stays empty
    // and n is returned as it is.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    qsim::TextSink sink;
    {
        std::lock_guard lock(qsim::output().mutex);
        sink = qsim::output().print;
    }
    if (sink) {
        sink(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    return n;
}

void mexWarnMsgTxt(const char *message) {
    std::string text = message ? message : "";
    qsim::TextSink sink;
    {
        std::lock_guard lock(qsim::output().mutex);
        qsim::output().warnings.push_back(text);
        sink = qsim::output().warn;
    }
    qsim::trace::line("mexWarnMsgTxt(" + qsim::trace::quoted(message) + ")");
    std::string line = "Warning: " + text + "\n";
    if (sink) {
        sink(line);
    } else {
        std::fputs(line.c_str(), stderr);
    }
}

mxArray *mexCallHostWithTrapWithObject(int outputCount, mxArray *outputs[], int inputCount,
                                       mxArray *inputs[], const char *functionName) {
    // Bad arguments are answered with the same two-field struct as a failed call, so a caller has
    // one form of error to handle.
    if (outputCount < 0 || inputCount < 0 || (outputCount > 0 && !outputs) ||
        (inputCount > 0 && !inputs) || !functionName) {
        const char *fields[] = {"identifier", "message"};
        mxArray *e = mxCreateStructMatrix_700(1, 1, 2, fields);
        mxSetFieldByNumber_700(e, 0, 0, mxCreateString("qsim:host:BadArguments"));
        mxSetFieldByNumber_700(e, 0, 1,
                               mxCreateString("mexCallHostWithTrapWithObject: bad arguments"));
        return e;
    }
    auto error = qsim::callHostFunction(functionName, outputCount, outputs, inputCount, inputs);
    if (!error) return nullptr;
    const char *fields[] = {"identifier", "message"};
    mxArray *e = mxCreateStructMatrix_700(1, 1, 2, fields);
    // Field numbers follow the order of the names in fields. Each string is then held by e and
    // goes when e is destroyed.
    mxSetFieldByNumber_700(e, 0, 0, mxCreateString(error->id.c_str()));
    mxSetFieldByNumber_700(e, 0, 1, mxCreateString(error->message.c_str()));
    return e;
}

}  // extern "C"
