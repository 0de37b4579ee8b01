#include "host/xil/port_report.h"

#include <cstdio>

namespace qsim::xil {
namespace {

// Far above "Server Port Number: 65535"; only bounds what a runaway line can make the host keep.
constexpr std::size_t kLongestLine = 256;

std::optional<unsigned> portOfLine(const std::string &line) {
    unsigned port = 0;
    char extra = 0;
    if (std::sscanf(line.c_str(), "Server Port Number: %u%c", &port, &extra) == 1 && port > 0 &&
        port <= 65535)
        return port;
    return std::nullopt;
}

}  // namespace

std::optional<unsigned> PortReportReader::take(const char *bytes, std::size_t size) {
    for (std::size_t i = 0; i < size && !port_; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            if (!overlong_) port_ = portOfLine(line_);
            line_.clear();
            overlong_ = false;
        } else if (!overlong_) {
            if (c == '\0' || line_.size() == kLongestLine) {
                overlong_ = true;  // no report: skipped up to its end
                line_.clear();
            } else {
                line_ += c;
            }
        }
    }
    return port_;
}

}  // namespace qsim::xil
