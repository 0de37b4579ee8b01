/* Where mexPrintf text and mexWarnMsgTxt warnings go: stdout and stderr by default, or a
 * capture sink tests install. Warnings are also recorded. */
#ifndef QUILLET_HOST_MEX_OUTPUT_H
#define QUILLET_HOST_MEX_OUTPUT_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/api.h"

namespace qsim {

using TextSink = std::function<void(std::string_view)>;

// Null restores the default (stdout for text, stderr for warnings).
QSIM_API void setPrintSink(TextSink sink);
QSIM_API void setWarningSink(TextSink sink);

// Every warning given through mexWarnMsgTxt, in order (the text without "Warning: ").
QSIM_API std::vector<std::string> warnings();
QSIM_API void clearWarnings();

}  // namespace qsim

#endif
