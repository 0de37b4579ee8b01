/*
 * Turns an error id and its values into the sentence the user reads. renderMessage walks a table
 * that is built once, finds the row with the id, checks that enough values came and lets the row's
 * function place them in its text. Values are positional, so the code that raises an error and the
 * row for its id must agree on their order and number. An id without a row, or one with too few
 * values, still yields a line that holds the id and the values that did come.
 */
#include "host/xil/message_catalog.h"

#include <cmath>
#include <functional>

#include "host/number_text.h"
#include "xil_host_names.h"
#include "xil_protocol.h"

namespace qsim::xil {
namespace {

using Values = std::vector<MessageValue>;

// One row of the catalogue. render indexes its values without a bounds check, so valueCount must
// be at least one more than the highest index it uses; renderMessage compares that count before it
// calls render.
struct Entry {
    // Only a view, so the characters of the id must live as long as the catalogue, which stays
    // until the program ends.
    std::string_view id;
    std::size_t valueCount;  // values the text needs
    std::function<std::string(const Values &)> render;
};

// Short form for the rows below. The index is unchecked and must stay under the row's valueCount.
std::string v(const Values &values, std::size_t i) { return formatValue(values[i]); }

// What each failure status of the application's command handlers means.
std::string statusMeaning(const MessageValue &status) {
    // A status that holds a string instead of a number has no code to look up and gets the general
    // wording.
    const double *n = std::get_if<double>(&status);
    if (n == nullptr) return "an unknown failure";
    // Numbers travel as double in a message value, so the status becomes an integer again for the
    // switch; a fraction is dropped, 4.9 giving 4.
    switch (static_cast<int>(*n)) {
        case STATUS_PARAMETERS_FAILED:
            return "the parameters command (8) failed";
        case STATUS_INITIALIZE_FAILED:
            return "the initialize command (1) failed";
        case STATUS_SYSTEM_INITIALIZE_FAILED:
            return "the system initialize command (2) failed";
        case STATUS_STEP_FAILED:
            return "the step command (3) failed: its arguments were not 0 and 1";
        case STATUS_CODE_11_FAILED:
            return "command 11 failed";
        case STATUS_TERMINATE_FAILED:
            // This status does not tell the two outcomes apart, so the text names both.
            return "the terminate command (4) failed, or the application acknowledged shutdown";
        case STATUS_CODE_5_FAILED:
            return "command 5 is not supported by this model";
        case STATUS_CODE_6_FAILED:
            return "command 6 is not supported by this model";
        case STATUS_CODE_12_FAILED:
            return "command 12 failed";
        default:
            return "an unknown failure";
    }
}

// The table is a function-local static: the first call builds it, later calls get the same object,
// and the language makes that first construction thread-safe. A new id needs one row here, and if
// an id stood in two rows only the first would be used.
const std::vector<Entry> &catalogue() {
    static const std::vector<Entry> entries = {
        {xilBlockMessageId(XIL_MSG_DOUBLE_UNSUPPORTED), 2,
         [](const Values &x) {
             // The needed width is value 0 and the reported width value 1, though the sentence
             // names them the other way round: {8, 4} reads as 4 bytes reported where 8 are
             // needed.
             return "The XIL application reports that double is " + v(x, 1) +
                    " bytes wide, but the SIL block needs " + v(x, 0) +
                    " bytes. Rebuild the application for a target with 64-bit IEEE double.";
         }},
        {xilBlockMessageId(XIL_MSG_SINGLE_UNSUPPORTED), 2,
         [](const Values &x) {
             return "The XIL application reports that single is " + v(x, 1) +
                    " bytes wide, but the SIL block needs " + v(x, 0) +
                    " bytes. Rebuild the application for a target with 32-bit IEEE single.";
         }},
        {xilBlockMessageId(XIL_MSG_UNKNOWN_TYPE_ID), 1,
         [](const Values &x) {
             return "The XIL application reported the size of data type id " + v(x, 0) +
                    ", which the SIL block does not know (only 0 double and 1 single). The "
                    "application and the SIL block are out of step: rebuild both from the same "
                    "model.";
         }},
        {xilBlockMessageId(XIL_MSG_UNKNOWN_RESPONSE_ID), 1,
         [](const Values &x) {
             return "The XIL application sent a response item of type " + v(x, 0) +
                    ", which this exchange does not accept; the rest of the response cannot be "
                    "read. Rebuild the application and the SIL block from the same model.";
         }},
        {xilBlockMessageId(XIL_MSG_STATUS_FAILURE), 1,
         [](const Values &x) {
             // The status is used twice: as printed text, and raw for statusMeaning, which needs
             // the number itself.
             return "The XIL application answered with failure status " + v(x, 0) + " (" +
                    statusMeaning(x[0]) +
                    "). Check the command the SIL block sent and the application's output.";
         }},
        {xilBlockMessageId(XIL_MSG_TARGET_IO_ERROR), 1,
         [](const Values &x) {
             return "The XIL application reported error " + v(x, 0) +
                    " while producing text or file output for the host. Check the "
                    "application's output routines.";
         }},
        {xilBlockMessageId(XIL_MSG_TARGET_FILE_ID_ERROR), 1,
         [](const Values &x) {
             return "The XIL application asked to open host file id " + v(x, 0) +
                    " out of order: file ids must follow each other from 0. The application's "
                    "file table is corrupt; rebuild it.";
         }},
        {xilBlockMessageId(XIL_MSG_TARGET_FILE_OPEN_ERROR), 1,
         [](const Values &x) {
             return "The host cannot open the file '" + v(x, 0) +
                    "' for writing on behalf of the XIL application. Paths must be relative "
                    "and stay inside the working directory (no absolute path, no '..'); check "
                    "that the folder exists and is writable.";
         }},
        {xilBlockMessageId(XIL_MSG_MALFORMED_RESPONSE), 1,
         [](const Values &x) {
             return "The XIL application sent a response item of type " + v(x, 0) +
                    " whose fields run past the end of its response payload; the response "
                    "cannot be read. Rebuild the application and the SIL block from the same "
                    "model.";
         }},
        {xilBlockMessageId(XIL_MSG_RESET_REFUSED), 0,
         [](const Values &) {
             // This row needs no values; if some come with the id, renderMessage appends them
             // after the sentence.
             return std::string(
                 "The SIL block cannot be reset: its model runs in a separate XIL application "
                 "whose state the simulator cannot restore. Run the simulation again from the "
                 "start instead of resetting the block.");
         }},
        {xilBlockMessageId(XIL_MSG_TARGET_SIGNAL), 2,
         [](const Values &x) {
             return "The XIL application caught the fault signal " + v(x, 0) +
                    " at simulation time " + v(x, 1) +
                    " and stopped the simulation. Look at the application's standard error "
                    "and check the model code for the fault.";
         }},
        {ids::kCommsTimeout, 2,
         [](const Values &x) {
             // Value 0 is the silence in seconds. Value 1 is a phrase that must read on after
             // "while", such as "waiting for a response".
             return "No answer from the XIL application for " + v(x, 0) + " s while " + v(x, 1) +
                    ". The application hangs or the connection is lost; if it is merely slow, "
                    "raise the XIL timeout (qsim --xil-timeout).";
         }},
        {ids::kCommsApplicationExited, 2,
         [](const Values &x) {
             // The activity is value 0 and the way the process ended value 1: {"waiting for a
             // response", "exited with status 1"} gives "The XIL application exited with status 1
             // while waiting for a response."
             return "The XIL application " + v(x, 1) + " while " + v(x, 0) +
                    ". Look at its output above for the reason.";
         }},
        {ids::kCommsTransportError, 2,
         [](const Values &x) {
             return "The stream transport failed in " + v(x, 0) + " while " + v(x, 1) +
                    ". The connection to the XIL application is broken.";
         }},
        {ids::kCommsOpenFailed, 2,
         [](const Values &x) {
             // The whole argument list has to arrive as the single value 1. Passed one by one, the
             // later arguments would land behind the sentence as further values.
             return "rtIOStreamOpen of the transport '" + v(x, 0) + "' failed with the arguments " +
                    v(x, 1) +
                    ". Check that the XIL application is running and that the arguments name "
                    "its port and protocol.";
         }},
        {ids::kCommsMalformedMessage, 1,
         [](const Values &x) {
             return "The XIL application sent a malformed message: " + v(x, 0) +
                    ". The application and the host do not speak the same protocol.";
         }},
        {ids::kCommsUnexpectedMessageType, 1,
         [](const Values &x) {
             return "The XIL application sent a message of type " + v(x, 0) +
                    ", for which no service is registered (1 is the application service, 3 the "
                    "coder-assumption service).";
         }},
        {ids::kCommsResponseTooLarge, 2,
         [](const Values &x) {
             return "A response of the XIL application grew to " + v(x, 0) +
                    " bytes, more than the " + v(x, 1) +
                    " bytes the host accepts; the application keeps sending partial responses.";
         }},
        {ids::kCommsOutOfMemory, 1,
         [](const Values &x) {
             // The size is the one asked for, as xilHostAppSvcGrowIOBuffer passes it, converted to
             // double because a message value holds numbers that way.
             return "Cannot allocate " + v(x, 0) +
                    " bytes for a response of the XIL application; the host is out of memory.";
         }},
        {ids::kCommsFailedBefore, 1,
         [](const Values &x) {
             return "The connection to the XIL application failed earlier (" + v(x, 0) +
                    ") and cannot be used any more.";
         }},
        {ids::kCommsClosed, 1,
         [](const Values &x) {
             return "The connection to the XIL application was closed by " + v(x, 0) +
                    "; nothing more can be sent or received on it.";
         }},
        {ids::kCommsBadArgument, 2,
         [](const Values &x) {
             // Value 1 is a clause without its final period, which is added here. With
             // "xilHostAppSvcCreate" and the text of wrongFixedArgument for a fifth argument of 2,
             // the result is "xilHostAppSvcCreate was called with an invalid argument: the fifth
             // argument is 2, not 1."
             return v(x, 0) + " was called with an invalid argument: " + v(x, 1) + ".";
         }},
        {ids::kCommsUnexpectedBytes, 2,
         [](const Values &x) {
             // Value 0 says when, as in "before command 3 was sent" from xilHostAppSvcSend, and
             // value 1 says what arrived.
             return "The XIL application sent what no command asked for, " + v(x, 0) + ": " +
                    v(x, 1) +
                    ". An application that answers a command more than once (or a link that "
                    "duplicates a datagram) shifts every later output by one step, so the run "
                    "stops here.";
         }},
        {ids::kAssumptionMissing, 1,
         [](const Values &x) {
             return "The XIL application answered the start command without its data-type "
                    "report, so nothing shows that it was built for the model '" +
                    v(x, 0) + "' as the host expects. Rebuild the application from the model.";
         }},
        {ids::kAssumptionMismatch, 4,
         [](const Values &x) {
             // The order is model, property, reported value, expected value, so the application's
             // own figure comes before the host's, unlike in the two width rows at the top.
             return "The XIL application was not built for the model '" + v(x, 0) +
                    "' as the host expects: its " + v(x, 1) + " is " + v(x, 2) +
                    " where the model was generated for " + v(x, 3) +
                    ". Rebuild the application from the model.";
         }},
        {ids::kAssumptionMalformed, 2,
         [](const Values &x) {
             return "The data-type report of the XIL application for the model '" + v(x, 0) +
                    "' cannot be checked: " + v(x, 1) + ".";
         }},
        {ids::kRtIOStreamLoadFailed, 2,
         [](const Values &x) {
             return "Cannot load the stream transport library '" + v(x, 0) + "': " + v(x, 1) +
                    ". Check the transport library qsim names (QSIM_TRANSPORT_LIBRARY) and that it "
                    "was built.";
         }},
        {ids::kRtIOStreamMissingSymbol, 2,
         [](const Values &x) {
             // The symbol is value 0 and the library value 1, while the load failure row above
             // takes the library first.
             return "The stream transport library '" + v(x, 1) + "' does not export " + v(x, 0) +
                    ". It is not an rtiostream transport.";
         }},
        {ids::kUtilsBadErrorCall, 1,
         [](const Values &x) {
             return "An error was raised without a message id (" + v(x, 0) + ").";
         }},
        {ids::kUtilsHostFunctionFailed, 2,
         [](const Values &x) {
             return "The host function '" + v(x, 0) + "' failed: " + v(x, 1) + ".";
         }},
        {ids::kHookBadArguments, 2,
         [](const Values &x) {
             return "The host hook '" + v(x, 0) +
                    "' was called with unexpected arguments: " + v(x, 1) + ".";
         }},
        {ids::kHookStartFailed, 2,
         [](const Values &x) {
             // The host's end of the connection fails for want of a local port or descriptor,
             // which no other program would mend.
             const std::string why = v(x, 1);
             // rfind with start position 0 can match only at the beginning, so this is a prefix
             // test. The choice of advice hangs on this exact wording: a reason that starts with
             // any other words gets the advice about the program, so the phrase must stay the same
             // here and where the reason is written.
             const bool hostEnd = why.rfind("the host's end of the connection", 0) == 0;
             return "Cannot start the XIL application '" + v(x, 0) + "': " + why +
                    (hostEnd ? ". This machine has no local port or descriptor left for the "
                               "connection: end other runs or sessions and try again."
                             : ". Check the program qsim names (QSIM_XIL_EXECUTABLE) and that it "
                               "was built.");
         }},
        {ids::kHookExitedEarly, 2,
         [](const Values &x) {
             // Value 1 is a verb phrase that follows the program's name directly, such as "exited
             // with status 1".
             return "The XIL application '" + v(x, 0) + "' " + v(x, 1) +
                    " before it reported its server port. Look at its output above.";
         }},
        {ids::kHookPortTimeout, 3,
         [](const Values &x) {
             return "The XIL application '" + v(x, 0) + "' did not report its server port in '" +
                    v(x, 1) + "' within " + v(x, 2) + " s; it was stopped.";
         }},
        {ids::kHookAlreadyStarted, 1,
         [](const Values &x) {
             return "The XIL application for the block '" + v(x, 0) +
                    "' is already running; the start hook was called twice.";
         }},
        {ids::kHookNotStarted, 1,
         [](const Values &x) {
             return "No XIL application was started for the block '" + v(x, 0) + "'.";
         }},
        {ids::kStopAbnormalExit, 2,
         [](const Values &x) { return "The XIL application '" + v(x, 0) + "' " + v(x, 1) + "."; }},
        {ids::kStopKilled, 3,
         [](const Values &x) {
             // Value 1 is the time limit in seconds and value 2 names what was sent to the process
             // after it ran out.
             return "The XIL application '" + v(x, 0) + "' did not exit within " + v(x, 1) +
                    " s after it was told to stop; as a last resort it was sent " + v(x, 2) + ".";
         }},
        {ids::kStopNotShutDown, 4,
         [](const Values &x) {
             return "The XIL application '" + v(x, 0) + "' was never told to shut down (" +
                    v(x, 1) + ") and would wait for its host for ever; after " + v(x, 2) +
                    " s it was sent " + v(x, 3) + ".";
         }},
        {ids::kTargetFileRefused, 3,
         [](const Values &x) {
             return "The XIL application asked to write the file '" + v(x, 0) + "' beneath '" +
                    v(x, 1) + "', which was refused: " + v(x, 2) +
                    ". Nothing was written; only plain files inside that folder can be.";
         }},
        {ids::kTargetFolderUnusable, 2,
         [](const Values &x) {
             return "Cannot use the folder '" + v(x, 0) +
                    "' for the files of the XIL application: " + v(x, 1) +
                    ". Choose another with qsim --target-files-dir.";
         }},
        {ids::kStopHookMissed, 2,
         [](const Values &x) {
             // Value 1 completes "it was stopped and", so it must be a phrase that fits there and
             // has no period of its own.
             return "The XIL application '" + v(x, 0) +
                    "' was still running when the SIL block released its services without "
                    "calling the stop hook; it was stopped and " +
                    v(x, 1) + ".";
         }},
    };
    return entries;
}

// Joins the values from index from to the end with commas. When from is at or past the end the
// result is empty, which the callers avoid by checking the count first.
std::string joinValues(const Values &values, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < values.size(); ++i) {
        // The separator depends on the text so far, not on the index, because the loop may start
        // above 0.
        if (!out.empty()) out += ", ";
        out += formatValue(values[i]);
    }
    return out;
}

}  // namespace

// A string is returned as it is, without quotes, so a row that wants quotes writes them itself.
std::string formatValue(const MessageValue &value) {
    if (const std::string *s = std::get_if<std::string>(&value)) return *s;
    // std::get throws when the value holds neither a string nor a double, so another kind of value
    // would need its own branch before this line.
    const double d = std::get<double>(value);
    return numberText(d);
}

// Gives text for whatever id and values come in: the row's sentence if the id is known and has
// enough values, the generic line otherwise.
std::string renderMessage(std::string_view id, const std::vector<MessageValue> &values) {
    for (const Entry &entry : catalogue()) {
        if (entry.id != id) continue;
        // Leaving the loop here keeps render from reading past the end of values.
        // kCommsBadArgument needs 2, so with "xilHostAppSvcSend" alone the text becomes "Error",
        // the id and "with the values: xilHostAppSvcSend."
        if (values.size() < entry.valueCount) break;  // too few values: render generically
        std::string text = entry.render(values);
        // Surplus values are kept, not dropped: kUtilsBadErrorCall needs 1, so with {"a", "b"} its
        // sentence is followed by " (further values: b)".
        if (values.size() > entry.valueCount)
            text += " (further values: " + joinValues(values, entry.valueCount) + ")";
        return text;
    }
    // Reached for an id that has no row as well as for one with too few values. The id is the only
    // sure clue then, so it goes into the text itself.
    std::string text = "Error " + std::string(id);
    if (!values.empty()) text += " with the values: " + joinValues(values, 0);
    return text + ".";
}

}  // namespace qsim::xil
