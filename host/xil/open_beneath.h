// Opening a file that a XIL application names, beneath one folder and through no symbolic link:
// the path comes from the application (or whoever speaks for it on the wire), so it must not
// reach anything but a plain file of its own inside that folder.
#ifndef QUILLET_HOST_XIL_OPEN_BENEATH_H
#define QUILLET_HOST_XIL_OPEN_BENEATH_H

#include <string>
#include <string_view>

#include "host/expected.h"

namespace qsim::xil {

// Opens (creating it if need be, mode 0666 less the umask) and empties the regular file at the
// relative path beneath the folder open as folderFd, for writing, close-on-exec. Refused: an
// empty or absolute path, a ".." or empty component, any symbolic link on the way or at the
// end, anything but a regular file (a FIFO, a device, a folder), and a file with other hard
// links. Answers the descriptor, or why it was refused. The kernel resolves the path with
// openat2 where it can; without it (before Linux 5.6, or a filter refusing the call) the path is
// walked one component at a time.
enum class BeneathWalk { Kernel, ByComponent };
Expected<int, std::string> openFileBeneath(int folderFd, std::string_view path,
                                           BeneathWalk walk = BeneathWalk::Kernel);

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_OPEN_BENEATH_H
