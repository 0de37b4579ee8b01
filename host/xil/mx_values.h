// Conversions between host arrays and the plain values the XIL host services work with.
#ifndef QUILLET_HOST_XIL_MX_VALUES_H
#define QUILLET_HOST_XIL_MX_VALUES_H

#include <optional>
#include <string>
#include <vector>

#include "host/xil/xil_error.h"
#include "mex.h"

namespace qsim::xil {

// The text of a char array; nothing for any other array.
std::optional<std::string> arrayText(const mxArray *array);
// The texts of a cell array of char arrays; nothing if it is not one.
std::optional<std::vector<std::string>> arrayTextList(const mxArray *array);
// A value for a message: char arrays as text, double scalars as numbers, anything else
// described as text.
MessageValue arrayMessageValue(const mxArray *array);

mxArray *createTextList(const std::vector<std::string> &texts);  // 1xN cell of char arrays

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_MX_VALUES_H
