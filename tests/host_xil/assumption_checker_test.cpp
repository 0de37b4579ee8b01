/*
 * Feeds byte messages to an AssumptionChecker and checks which sequences it accepts. A report
 * arrives as two deliver() calls, a lead and then a section, and the checker remembers between
 * them that a section is due. deliver() returns nothing when a message is accepted and an XilError
 * otherwise, so ASSERT_FALSE on it means success. Well-formed reports whose values disagree give a
 * mismatch error, while broken structure or order gives a malformed one.
 */
#include "host/xil/assumption_checker.h"

#include <gtest/gtest.h>

#include "host/xil/message_catalog.h"

using namespace qsim::xil;
using Bytes = std::vector<std::uint8_t>;

namespace {
const Bytes kLead = {1};
const Bytes kSection = {4, 0, 1, 1, 2, 0, 1, 1};
}  // namespace

TEST(AssumptionChecker, TheApplicationsReportPassesAndRepeats) {
    AssumptionChecker checker("Quillet");
    // The checker must return to expecting a lead after each section, and its count grows only
    // when the section has passed.
    for (int round = 1; round <= 2; ++round) {  // a second start command sends it again
        EXPECT_FALSE(checker.deliver(kLead));
        EXPECT_TRUE(checker.awaitingSection());
        EXPECT_FALSE(checker.deliver(kSection));
        EXPECT_EQ(checker.reportsChecked(), round);
    }
}

TEST(AssumptionChecker, MismatchNamesTheItemAndBothValues) {
    AssumptionChecker checker("Quillet");
    ASSERT_FALSE(checker.deliver(kLead));
    // Well formed, but its last two bytes differ; they come back as the values 0 and 1 in the
    // error.
    auto error = checker.deliver(Bytes{4, 0, 1, 1, 1, 3, 0, 1});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->id, ids::kAssumptionMismatch);
    ASSERT_EQ(error->values.size(), 4u);
    EXPECT_EQ(std::get<std::string>(error->values[0]), "Quillet");
    EXPECT_EQ(std::get<std::string>(error->values[1]), "configuration flag");
    EXPECT_EQ(std::get<double>(error->values[2]), 0.0);
    EXPECT_EQ(std::get<double>(error->values[3]), 1.0);
    // A report that fails is not counted as checked.
    EXPECT_EQ(checker.reportsChecked(), 0);
}

TEST(AssumptionChecker, MalformedReportsAreErrors) {
    struct Case {
        const char *what;
        std::vector<Bytes> messages;  // the last one must fail
    };
    const std::vector<Case> cases = {
        {"section without lead", {kSection}},
        {"lead of two bytes", {{1, 1}}},
        {"empty lead", {{}}},
        {"lead twice", {kLead, kLead}},
        {"section too short", {kLead, {4, 0}}},
        {"wrong section id", {kLead, {5, 0, 1, 1, 2, 0, 1, 1}}},
        {"flag set but no items", {kLead, {4, 0, 1}}},
        {"truncated item", {kLead, {4, 0, 1, 1, 2, 0, 1}}},
        {"unknown status", {kLead, {4, 0, 1, 1, 7, 0, 1, 1}}},
        {"match that differs", {kLead, {4, 0, 1, 1, 2, 0, 0, 1}}},
        {"configuration flag 0: sections this host cannot check", {kLead, {4, 0, 0}}},
    };
    // Each case needs a fresh checker, because a lead left over from the previous case would
    // change what is expected next.
    for (const Case &c : cases) {
        AssumptionChecker checker("Quillet");
        // Everything before the last message must be accepted, so the failure is pinned to the
        // last one; "lead twice" fails only on its second lead.
        for (std::size_t i = 0; i + 1 < c.messages.size(); ++i)
            ASSERT_FALSE(checker.deliver(c.messages[i])) << c.what;
        auto error = checker.deliver(c.messages.back());
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->id, ids::kAssumptionMalformed) << c.what;
        EXPECT_EQ(std::get<std::string>(error->values[0]), "Quillet") << c.what;
    }
}
