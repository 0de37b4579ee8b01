// How a processor-in-the-loop run starts the target's build of the XIL application: the
// emulator's command line for each kind of target, and the private loopback link that carries a
// bare-metal target's serial port.
#pragma once

#include <chrono>
#include <string>
#include <variant>
#include <vector>

#include "host/xil/pil_targets.h"
#include "host/xil/xil_error.h"

namespace qsim::xil {

// The target of a PIL run, resolved when qsim reads its command line.
struct PilTarget {
    std::string name;  // as on the command line, for messages
    TargetKind kind = TargetKind::LinuxUser;
    std::string emulator;  // the emulator program (a path)
    std::string machine;   // the emulated board (bare-metal)
    std::string program;   // the target's build of the application (a path)
};

// The emulator's arguments for a Linux user-mode target: the program and the application's own
// options after it (the sockets pass through the emulator).
std::vector<std::string> linuxUserArguments(const PilTarget& target,
                                            const std::vector<std::string>& options);

// The emulator's arguments for a bare-metal target: the board without its default devices, the
// program as its image, the exit status through semihosting, the first serial port on the
// connected socket the emulator finds at descriptor serialFd, and instruction counting that
// lets a processor asleep in wfi wake as soon as a byte arrives.
std::vector<std::string> bareMetalArguments(const PilTarget& target, int serialFd);

// A connected pair of loopback TCP sockets with no listener left open: the host end for the
// host's transport, the target end for the emulator's serial port.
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
std::variant<SerialLink, XilError> connectSerialLink(std::chrono::steady_clock::duration wait);

}  // namespace qsim::xil
