// The transport's port report as the tests read it: the "Server Port Number: N" lines a server
// writes to its server info file or standard output.
#ifndef QUILLET_TESTS_SUPPORT_REPORTED_PORTS_H
#define QUILLET_TESTS_SUPPORT_REPORTED_PORTS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qsim::testing {

// The ports of the whole report lines in text, in order: a line is a report when it is exactly
// "Server Port Number: " and a port of 1..65535 in decimal. A last line without its newline
// is still being written and is left out.
std::vector<uint16_t> reportedPorts(const std::string &text);

// The first and the last port reported in text, if any.
std::optional<uint16_t> firstReportedPort(const std::string &text);
std::optional<uint16_t> lastReportedPort(const std::string &text);

}  // namespace qsim::testing

#endif  // QUILLET_TESTS_SUPPORT_REPORTED_PORTS_H
