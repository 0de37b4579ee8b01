// An error raised by the XIL host services: a message id and its values, rendered into a
// readable text by the message catalogue when it reaches the simulator.
#ifndef QUILLET_HOST_XIL_XIL_ERROR_H
#define QUILLET_HOST_XIL_XIL_ERROR_H

#include <string>
#include <variant>
#include <vector>

namespace qsim::xil {

// A message value is a host number (double) or a host string.
using MessageValue = std::variant<double, std::string>;

struct XilError {
    std::string id;
    std::vector<MessageValue> values;
};

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_XIL_ERROR_H
