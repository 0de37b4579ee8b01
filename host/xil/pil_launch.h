// How a processor-in-the-loop run starts the target's build of the XIL application: the
// emulator's command line for each kind of target, and the private loopback link that carries a
// bare-metal target's XIL stream.
#ifndef QUILLET_HOST_XIL_PIL_LAUNCH_H
#define QUILLET_HOST_XIL_PIL_LAUNCH_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "host/expected.h"
#include "host/xil/app_process.h"
#include "host/xil/host_end.h"
#include "host/xil/pil_targets.h"
#include "host/xil/xil_error.h"

namespace qsim::xil {

// The emulator's arguments for a Linux user-mode target: the program and the application's own
// options after it (the sockets pass through the emulator).
std::vector<std::string> linuxUserArguments(const PilTarget &target,
                                            const std::vector<std::string> &options);

// The emulator's arguments for a bare-metal target: the board without its default devices, the
// program as its image, and semihosting, which carries the exit status, the fault reports on the
// emulator's standard error and the XIL stream: the firmware reads and writes whole messages on
// the emulator's standard input, which is the serial link's target end. With
// target.reportStackUse, the command line asks the firmware for its stack's high-water mark.
std::vector<std::string> bareMetalArguments(const PilTarget &target);

// The emulator's arguments for another program of a bare-metal target, one that takes a request
// on its command line (the on-target sweep's): the board without its default devices, the
// program as its image, and last the semihosting configuration, which carries the exit status,
// the standard output and error, and the command line `words`, blank-separated (the board's
// start-up code splits it), the program's name first.
std::vector<std::string> bareMetalProgramArguments(const PilTarget &target,
                                                   const std::vector<std::string> &words);

// A connected pair of loopback TCP sockets with no listener left open: the host end for the
// host's transport, the target end for the emulator's standard input.
struct SerialLink {
    int hostEnd = -1;
    int targetEnd = -1;
    unsigned hostPort = 0;  // the host end's local port
    unsigned targetPort = 0;
};

// Binds a listener and the host end on 127.0.0.1 (any free port), connects the host end and
// accepts until the connection from exactly the host end's address arrives (any other is
// closed at once), then closes the listener. Waits at most `wait`. Both descriptors are
// close-on-exec and belong to the caller.
Expected<SerialLink, XilError> connectSerialLink(std::chrono::steady_clock::duration wait);

// A target's application, started.
struct PilStarted {
    std::unique_ptr<ApplicationProcess> process;  // the emulator
    std::shared_ptr<HostEnd> hostEnd;             // bare-metal: its serial link's host end
};

// Starts the target's build under its emulator. Linux user-mode: the emulator runs the program
// with `options` (those the host's own application would get) and the program reports its port
// as on the host. Bare-metal: the serial link is connected first and the emulator gets its
// target end as its standard input; `options` are not used (the firmware has no command line).
// Waits at most `wait`.
Expected<PilStarted, XilError> startOnTarget(const PilTarget &target,
                                             const std::vector<std::string> &options,
                                             std::chrono::steady_clock::duration wait);

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_PIL_LAUNCH_H
