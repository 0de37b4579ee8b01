// The coder-assumption service's check of the application's data-type report, which arrives in
// two type-3 messages: a one-byte lead message (1), then a section: 4, 0, the configuration
// flag's value, and - when that value is not 0 - one 5-byte item record per checked item
// (item id, status 2 = match / 1 = differs, detail, actual value, expected value). A
// configuration flag of 1 means no further sections follow. Each start command sends the
// report again.
#ifndef QUILLET_HOST_XIL_ASSUMPTION_CHECKER_H
#define QUILLET_HOST_XIL_ASSUMPTION_CHECKER_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/xil/xil_error.h"

namespace qsim::xil {

class AssumptionChecker {
public:
    explicit AssumptionChecker(std::string modelName) : modelName_(std::move(modelName)) {}

    // Checks one type-3 payload; an error names what differs or what is malformed.
    std::optional<XilError> deliver(std::span<const std::uint8_t> payload);

    // Number of whole reports checked and found matching.
    int reportsChecked() const { return reportsChecked_; }
    bool awaitingSection() const { return awaitingSection_; }
    const std::string &modelName() const { return modelName_; }

private:
    XilError malformed(const std::string &what) const;

    std::string modelName_;
    bool awaitingSection_ = false;  // the lead message came, the section not yet
    int reportsChecked_ = 0;
};

// The name of a report item, for messages.
std::string assumptionItemName(std::uint8_t itemId);

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_ASSUMPTION_CHECKER_H
