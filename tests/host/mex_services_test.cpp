/* mexPrintf, mexWarnMsgTxt, mexErrMsgTxt and host functions by name. */
#include <gtest/gtest.h>

#include "host/host_functions.h"
#include "host/mex_call.h"
#include "host/mex_output.h"
#include "host/mx_memory.h"
#include "host/sim_errors.h"
#include "mex.h"

namespace qsim {
namespace {

// mxArrayToString returns an allocated copy that the caller must release with mxFree, so the text
// is moved into a string first. A null result becomes an empty text.
std::string fieldText(const mxArray *st, int field) {
    char *t = mxArrayToString(mxGetFieldByNumber_700(st, 0, field));
    std::string s = t ? t : "";
    mxFree(t);
    return s;
}

TEST(MexServices, PrintAndWarnGoToTheSinks) {
    std::string printed, warned;
    setPrintSink([&](std::string_view t) { printed += t; });
    setWarningSink([&](std::string_view t) { warned += t; });
    clearWarnings();
    // The return value is the number of characters printed: 6 for "steps=", 5 for "10001" and 1
    // for the newline.
    EXPECT_EQ(mexPrintf("%s=%d\n", "steps", 10001), 12);
    mexWarnMsgTxt("a warning");
    // The sinks capture local strings by reference, so they are removed before those strings go
    // out of scope.
    setPrintSink(nullptr);
    setWarningSink(nullptr);
    EXPECT_EQ(printed, "steps=10001\n");
    EXPECT_EQ(warned, "Warning: a warning\n");
    // The sink gets the text with its prefix and newline, while the kept list holds the bare
    // message.
    EXPECT_EQ(warnings(), std::vector<std::string>{"a warning"});
    clearWarnings();
}

TEST(MexServices, ErrMsgTxtReturnsToTheTrap) {
    int reached = 0;
    // mexErrMsgTxt does not return: control goes straight back to callTrapped, which hands over
    // the message. That is why reached stays at 1.
    auto f = [&reached] {
        reached = 1;
        mexErrMsgTxt("stopped here");
        reached = 2;  // never runs
    };
    std::optional<std::string> e = callTrapped(f);
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, "stopped here");
    EXPECT_EQ(reached, 1);
    auto ok = [] {};
    EXPECT_FALSE(callTrapped(ok));
}

TEST(MexServices, CallHostByName) {
    registerHostFunction(
        "test.add",
        [](int nlhs, mxArray *plhs[], int nrhs, mxArray *prhs[]) -> std::optional<HostError> {
            // A wrong number of arguments is reported through the return value, before plhs or
            // prhs is touched.
            if (nrhs != 2 || nlhs != 1) return HostError{"test:add:Args", "two inputs, one output"};
            plhs[0] = mxCreateDoubleScalar(mxGetScalar(prhs[0]) + mxGetScalar(prhs[1]));
            return std::nullopt;
        });
    MexCallScope scope;  // as inside a plug-in call
    // The same inputs serve the next call too, so a host function must not destroy its prhs
    // arrays.
    mxArray *in[2] = {mxCreateDoubleScalar(1.5), mxCreateDoubleScalar(2.0)};
    mxArray *out[1] = {nullptr};
    // Null means success. On an error the call returns a struct instead, with the identifier in
    // field 0 and the message in field 1, which the caller destroys.
    EXPECT_EQ(mexCallHostWithTrapWithObject(1, out, 2, in, "test.add"), nullptr);
    ASSERT_TRUE(out[0]);
    EXPECT_EQ(mxGetScalar(out[0]), 3.5);

    mxArray *err = mexCallHostWithTrapWithObject(1, out, 1, in, "test.add");
    ASSERT_TRUE(err);
    EXPECT_EQ(fieldText(err, 0), "test:add:Args");
    EXPECT_EQ(fieldText(err, 1), "two inputs, one output");
    mxDestroyArray(err);

    // An unknown name comes back the same way as an error of the function itself, so callers need
    // only one check.
    err = mexCallHostWithTrapWithObject(0, nullptr, 0, nullptr, "no.such.function");
    ASSERT_TRUE(err);
    EXPECT_EQ(fieldText(err, 0), "qsim:host:UndefinedFunction");
    EXPECT_NE(fieldText(err, 1).find("no.such.function"), std::string::npos);
    mxDestroyArray(err);
    // The registry is shared by the whole process, so the entry is removed to keep it from other
    // tests.
    unregisterHostFunction("test.add");
}

TEST(SimulationErrors, FirstRaisedIsPendingLastIsKept) {
    clearSimulationErrors();
    raiseSimulationError({"A:b:First", "first"});
    raiseSimulationError({"A:b:Second", "second"});
    // Taking the pending error also empties it, so the second take finds nothing. The last error
    // is kept separately and stays readable until clearSimulationErrors.
    auto pending = takePendingSimulationError();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->id, "A:b:First");
    EXPECT_FALSE(takePendingSimulationError());
    ASSERT_TRUE(lastSimulationError());
    EXPECT_EQ(lastSimulationError()->id, "A:b:Second");
    clearSimulationErrors();
    EXPECT_FALSE(lastSimulationError());
}

}  // namespace
}  // namespace qsim
