/*
 * Extracts port numbers from server output by cutting it into newline-ended lines and parsing each
 * one strictly; the first and last look-ups repeat the full scan and take one end of its result.
 */
#include "reported_ports.h"

#include <string_view>

namespace qsim::testing {

namespace {

constexpr std::string_view kPrefix = "Server Port Number: ";

std::optional<uint16_t> portOfLine(std::string_view line) {
    // substr clamps to the line's length, so a shorter line compares unequal instead of throwing.
    if (line.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    const std::string_view digits = line.substr(kPrefix.size());
    // Five digits keep value at 99999 or less, so the sum cannot overflow.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + unsigned(c - '0');
    }
    // "70000" passes the length check and is refused here.
    if (value == 0 || value > 65535) return std::nullopt;
    return uint16_t(value);
}

}  // namespace

std::vector<uint16_t> reportedPorts(const std::string &text) {
    std::vector<uint16_t> ports;
    const std::string_view all(text);
    // Stopping at the last newline keeps a half-written 50051 from being read as 500.
    for (size_t start = 0, end; (end = all.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        if (auto port = portOfLine(all.substr(start, end - start))) ports.push_back(*port);
    }
    return ports;
}

std::optional<uint16_t> firstReportedPort(const std::string &text) {
    const std::vector<uint16_t> ports = reportedPorts(text);
    if (ports.empty()) return std::nullopt;
    return ports.front();
}

std::optional<uint16_t> lastReportedPort(const std::string &text) {
    const std::vector<uint16_t> ports = reportedPorts(text);
    if (ports.empty()) return std::nullopt;
    return ports.back();
}

}  // namespace qsim::testing
