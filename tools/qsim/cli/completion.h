/* qsim completion bash|zsh and the manual page, both written from the command reference. */
#ifndef QSIM_TOOL_COMPLETION_H
#define QSIM_TOOL_COMPLETION_H

#include <string>
#include <vector>

#include "command_reference.h"

namespace qsim::tool {

std::string bashCompletion(const std::vector<CommandReference> &commands);
std::string zshCompletion(const std::vector<CommandReference> &commands);
// roff for man(1): qsim.1, section 1.
std::string manPage(const std::vector<CommandReference> &commands, const std::string &version);

}  // namespace qsim::tool

#endif
