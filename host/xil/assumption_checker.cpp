#include "host/xil/assumption_checker.h"

#include "host/xil/message_catalog.h"

namespace qsim::xil {
namespace {

constexpr std::uint8_t kLeadByte = 1;
constexpr std::uint8_t kSectionId = 4;
constexpr std::size_t kSectionHeaderSize = 3;
constexpr std::size_t kItemSize = 5;
constexpr std::uint8_t kStatusDiffers = 1;
constexpr std::uint8_t kStatusMatches = 2;

std::string hexBytes(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out.empty() ? "(empty)" : out;
}

}  // namespace

std::string assumptionItemName(std::uint8_t itemId) {
    if (itemId == 1) return "configuration flag";
    return "report item " + std::to_string(itemId);
}

XilError AssumptionChecker::malformed(const std::string& what) const {
    return XilError{ids::kAssumptionMalformed, {modelName_, what}};
}

std::optional<XilError> AssumptionChecker::deliver(std::span<const std::uint8_t> payload) {
    if (!awaitingSection_) {
        if (payload.size() != 1 || payload[0] != kLeadByte)
            return malformed("expected the one-byte lead message 01, got " + hexBytes(payload));
        awaitingSection_ = true;
        return std::nullopt;
    }
    awaitingSection_ = false;
    if (payload.size() < kSectionHeaderSize || payload[0] != kSectionId || payload[1] != 0)
        return malformed("expected a section starting 04 00, got " + hexBytes(payload));
    const std::uint8_t configurationFlag = payload[2];
    const std::span<const std::uint8_t> items = payload.subspan(kSectionHeaderSize);
    if (configurationFlag == 0)
        return malformed(
            "the configuration flag is 0, which announces further sections this "
            "host cannot check");
    if (items.empty() || items.size() % kItemSize != 0)
        return malformed("the section's items are not whole 5-byte records: " + hexBytes(payload));
    for (std::size_t at = 0; at < items.size(); at += kItemSize) {
        const std::uint8_t id = items[at], status = items[at + 1], detail = items[at + 2];
        const std::uint8_t actual = items[at + 3], expected = items[at + 4];
        const std::string name = assumptionItemName(id);
        if (status == kStatusDiffers)
            return XilError{
                ids::kAssumptionMismatch,
                {modelName_, name, static_cast<double>(actual), static_cast<double>(expected)}};
        if (status != kStatusMatches)
            return malformed("the " + name + " has the unknown status " + std::to_string(status));
        if (detail != 0 || actual != expected)
            return malformed("the " + name + " reports a match but holds " +
                             std::to_string(actual) + " against " + std::to_string(expected) +
                             " (detail " + std::to_string(detail) + ")");
    }
    ++reportsChecked_;
    return std::nullopt;
}

}  // namespace qsim::xil
