/*
 * Pins the text that renderMessage and formatValue produce from an error id and its values.
 * Specific messages are searched for fragments, so their wording may change as long as the values
 * and hints remain. The generic fallback and the formatted numbers are compared in full.
 */
#include "host/xil/message_catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <limits>

using namespace qsim::xil;
using ::testing::HasSubstr;

namespace {

struct Case {
    const char *id;
    // Values go by position, and the text may use them in another order: for DoubleUnsupported, 8
    // and 4 are the size needed and then the size found, giving "double is 4 bytes" and "needs 8".
    // Whole numbers are passed as doubles too.
    std::vector<MessageValue> values;
    std::vector<const char *> mustContain;
};

}  // namespace

// Every id the SIL block raises renders its values into a specific message, not the generic one.
TEST(MessageCatalog, RendersEveryBlockIdWithItsValues) {
    const std::vector<Case> cases = {
        {"PIL:pilverification:DoubleUnsupported", {8.0, 4.0}, {"double is 4 bytes", "needs 8"}},
        {"PIL:pilverification:SingleUnsupported", {4.0, 2.0}, {"single is 2 bytes", "needs 4"}},
        {"PIL:pilverification:UnknownTypeId", {7.0}, {"type id 7"}},
        {"PIL:pilverification:UnknownResponseId", {9.0}, {"item of type 9"}},
        {"PIL:pilverification:PILError", {6.0}, {"status 6", "step command"}},
        {"PIL:pil:TargetIOError", {3.0}, {"error 3"}},
        {"PIL:pil:TargetIOFopenFidError", {2.0}, {"file id 2"}},
        {"PIL:pil:TargetIOFopenError",
         {std::string("/no/such/dir/f.txt")},
         {"'/no/such/dir/f.txt'"}},
        {"PIL:pil:InitCondOptimCallbackError", {}, {"cannot be reset"}},
        {"Connectivity:target:CaughtTargetSignalWithStderr",
         {std::string("SIGSEGV"), 0.125},
         {"SIGSEGV", "time 0.125"}},
        {ids::kCommsTimeout,
         {2.5, std::string("waiting for the response")},
         {"2.5 s", "qsim --xil-timeout"}},
        {ids::kAssumptionMismatch,
         {std::string("Quillet"), std::string("configuration flag"), 0.0, 1.0},
         {"'Quillet'", "configuration flag is 0", "generated for 1"}},
        {ids::kRtIOStreamLoadFailed,
         {std::string("libnone.so"), std::string("not found")},
         {"'libnone.so'", "not found"}},
    };
    for (const Case &c : cases) {
        const std::string text = renderMessage(c.id, c.values);
        // The generic fallback starts with "Error " and the id, so the absence of that word shows
        // that the id has a message of its own and was given enough values for it.
        EXPECT_EQ(text.find("Error "), std::string::npos) << c.id << ": " << text;
        for (const char *part : c.mustContain) EXPECT_THAT(text, HasSubstr(part)) << c.id;
    }
}

TEST(MessageCatalog, UnknownIdRendersGenericallyWithValues) {
    EXPECT_EQ(renderMessage("Some:unknown:Id", {1.0, std::string("two")}),
              "Error Some:unknown:Id with the values: 1, two.");
    // Without values the "with the values" part is dropped, not left with an empty list.
    EXPECT_EQ(renderMessage("Some:unknown:Id", {}), "Error Some:unknown:Id.");
}

TEST(MessageCatalog, TooFewValuesFallBackToGenericAndExtraValuesAreKept) {
    // This message needs two values. With only one it cannot be filled, so the generic form is
    // used and still shows the 8. In the opposite case below, the 3 goes into the specific text
    // and the surplus 4 is appended.
    EXPECT_EQ(renderMessage("PIL:pilverification:DoubleUnsupported", {8.0}),
              "Error PIL:pilverification:DoubleUnsupported with the values: 8.");
    EXPECT_THAT(renderMessage("PIL:pil:TargetIOError", {3.0, 4.0}),
                HasSubstr("(further values: 4)"));
}

TEST(MessageCatalog, PilErrorNamesUnknownStatusesToo) {
    // 42 has no name in the catalog, so the number itself must stay visible. Status 8 does have
    // one, just as 6 is the step command above.
    EXPECT_THAT(renderMessage("PIL:pilverification:PILError", {42.0}),
                HasSubstr("status 42 (an unknown failure)"));
    EXPECT_THAT(renderMessage("PIL:pilverification:PILError", {8.0}), HasSubstr("terminate"));
}

// A start that fails for want of a local port (the host's end of the connection) is not blamed on
// the program; a program that cannot be run is.
TEST(MessageCatalog, StartFailureNamesTheProgramOnlyWhenItIsAtFault) {
    // Both calls pass the same id and program path, so the reason in the second value is all that
    // decides which hint appears.
    const std::string exhausted =
        renderMessage(ids::kHookStartFailed,
                      {std::string("/bin/Quillet"),
                       std::string("the host's end of the connection: bind() to 127.0.0.1:0: "
                                   "Address already in use")});
    EXPECT_THAT(exhausted, HasSubstr("Address already in use"));
    EXPECT_THAT(exhausted, HasSubstr("no local port or descriptor left"));
    EXPECT_EQ(exhausted.find("QSIM_XIL_EXECUTABLE"), std::string::npos) << exhausted;
    const std::string missing = renderMessage(
        ids::kHookStartFailed, {std::string("/bin/Quillet"), std::string("no program named")});
    EXPECT_THAT(missing, HasSubstr("QSIM_XIL_EXECUTABLE"));
}

TEST(MessageCatalog, FormatValue) {
    EXPECT_EQ(formatValue(8.0), "8");
    EXPECT_EQ(formatValue(-3.0), "-3");
    EXPECT_EQ(formatValue(0.001), "0.001");
    // 0.1 has no exact binary form, so this fails if the digits printed go beyond those needed,
    // such as 0.10000000000000001.
    EXPECT_EQ(formatValue(0.1), "0.1");
    EXPECT_EQ(formatValue(1e300), "1e+300");
    EXPECT_EQ(formatValue(std::string("text")), "text");
}

// A value the block raises reads as the signal files write it: sign and payload of a NaN kept.
TEST(MessageCatalog, FormatValueOfNonFiniteValuesIsTheSignalFilesText) {
    EXPECT_EQ(formatValue(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(formatValue(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(formatValue(std::numeric_limits<double>::quiet_NaN()), "nan");
    // Negating a NaN flips only its sign bit. No numeric comparison shows that, so the text has
    // to.
    EXPECT_EQ(formatValue(-std::numeric_limits<double>::quiet_NaN()), "-nan");
    // The bits are those of a quiet NaN with the lowest payload bit set. The quiet bit is not
    // counted as payload: the plain quiet NaN above reads "nan", and this one adds only 0x1.
    EXPECT_EQ(formatValue(std::bit_cast<double>(0x7FF8000000000001ull)), "nan(0x1)");
}
