// The environment a launched XIL application (or the emulator it runs under) gets: only what it
// needs of the host's, so that the host's other variables (credentials, tokens, settings of
// unrelated tools) do not reach a program that talks to a socket.
#ifndef QUILLET_HOST_XIL_CHILD_ENVIRONMENT_H
#define QUILLET_HOST_XIL_CHILD_ENVIRONMENT_H

#include <string>
#include <string_view>
#include <vector>

namespace qsim::xil {

// Whether the variable `name` passes: PATH, TMPDIR, LANG, LC_*, the sanitizer runtimes'
// *SAN_OPTIONS, and any variable that starts with one of `prefixes`.
bool passesToChild(std::string_view name, const std::vector<std::string> &prefixes);

// Names the user adds, colon-separated, for a program put in the application's place (a
// wrapper named by QSIM_XIL_EXECUTABLE) that reads variables of its own.
inline constexpr const char *kPassEnvironmentVariable = "QSIM_XIL_PASS_ENV";

// The NAME=value entries of `environment` (null-terminated, as environ) that pass, and those
// that kPassEnvironmentVariable names.
std::vector<std::string> childEnvironment(const char *const *environment,
                                          const std::vector<std::string> &prefixes);

// The prefix of the variables an emulator program reads: its file name up to the first '-',
// in capitals, and '_' ("/usr/bin/emu-arm" reads EMU_*); empty when there is no such name.
std::string emulatorVariablePrefix(std::string_view program);

}  // namespace qsim::xil

#endif
