// Reads the XIL application's port report ("Server Port Number: N" lines) as it arrives, in
// pieces of any size: a line counts once its '\n' has come, lines that are no port report are
// skipped, and a line longer than any report (or holding a NUL byte) is dropped unkept.
#ifndef QUILLET_HOST_XIL_PORT_REPORT_H
#define QUILLET_HOST_XIL_PORT_REPORT_H

#include <cstddef>
#include <optional>
#include <string>

namespace qsim::xil {

class PortReportReader {
public:
    // Takes the next bytes; the port of the first complete report line among all bytes taken
    // so far, once there is one.
    std::optional<unsigned> take(const char *bytes, std::size_t size);

private:
    std::string line_;       // the line so far, without its '\n'
    bool overlong_ = false;  // the current line outgrew any report: skipped up to its '\n'
    std::optional<unsigned> port_;
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_PORT_REPORT_H
