/*
 * Validates the report as a two-state machine: deliver() alternates between expecting the lead
 * byte and expecting the section, and returns the first deviation it meets as an error. The
 * records of a section are checked in order, and only a section whose records all match raises the
 * report count.
 */
#include "host/xil/assumption_checker.h"

#include "host/hex_bytes.h"
#include "host/xil/message_catalog.h"
#include "xil_protocol.h"

namespace qsim::xil {
namespace {

std::string shownBytes(std::span<const std::uint8_t> bytes) {
    return bytes.empty() ? "(empty)" : hexBytes(bytes);
}

}  // namespace

std::string assumptionItemName(std::uint8_t itemId) {
    if (itemId == CONFIG_FLAG_ITEM_ID) return "configuration flag";
    return "report item " + std::to_string(itemId);
}

XilError AssumptionChecker::malformed(const std::string &what) const {
    return XilError{ids::kAssumptionMalformed, {modelName_, what}};
}

std::optional<XilError> AssumptionChecker::deliver(std::span<const std::uint8_t> payload) {
    // A wrong lead message leaves the state unchanged, so the next payload is again read as a
    // lead.
    if (!awaitingSection_) {
        if (payload.size() != 1 || payload[0] != REPORT_LEADING_BYTE)
            return malformed("expected the one-byte lead message 01, got " + shownBytes(payload));
        awaitingSection_ = true;
        return std::nullopt;
    }
    // Cleared before the section is checked, so a bad section also ends its report and the next
    // payload must be a lead message.
    awaitingSection_ = false;
    // The size test has to come first, as it guards the indexed reads here and below.
    if (payload.size() < REPORT_SECTION_HEADER_SIZE || payload[0] != REPORT_SECTION_ID ||
        payload[1] != REPORT_SECTION_FLAGS)
        return malformed("expected a section starting 04 00, got " + shownBytes(payload));
    const std::uint8_t configurationFlag = payload[2];
    const std::span<const std::uint8_t> items = payload.subspan(REPORT_SECTION_HEADER_SIZE);
    if (configurationFlag == 0)
        return malformed(
            "the configuration flag is 0, which announces further sections this "
            "host cannot check");
    // 10 bytes are two records and go on; 7 bytes leave a remainder of 2 and are refused, so the
    // reads at offsets 0 to 4 below stay inside the span.
    if (items.empty() || items.size() % REPORT_ITEM_SIZE != 0)
        return malformed("the section's items are not whole 5-byte records: " +
                         shownBytes(payload));
    for (std::size_t at = 0; at < items.size(); at += REPORT_ITEM_SIZE) {
        const std::uint8_t id = items[at], status = items[at + 1], detail = items[at + 2];
        const std::uint8_t actual = items[at + 3], expected = items[at + 4];
        const std::string name = assumptionItemName(id);
        // A reported difference returns at once, so the records after it are not looked at.
        if (status == ITEM_STATUS_DIFFER)
            return XilError{
                ids::kAssumptionMismatch,
                {modelName_, name, static_cast<double>(actual), static_cast<double>(expected)}};
        if (status != ITEM_STATUS_MATCH)
            return malformed("the " + name + " has the unknown status " + std::to_string(status));
        // A match is held against its own values: a record with status match, actual 4 and
        // expected 8 is malformed, not accepted.
        if (detail != 0 || actual != expected)
            return malformed("the " + name + " reports a match but holds " +
                             std::to_string(actual) + " against " + std::to_string(expected) +
                             " (detail " + std::to_string(detail) + ")");
    }
    ++reportsChecked_;
    return std::nullopt;
}

}  // namespace qsim::xil
