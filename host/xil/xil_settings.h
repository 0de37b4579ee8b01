// The host settings the XIL host services read, checked once per use:
//   xil.protocol          tcp | udp | udp-loss-detection   (default tcp)
//   xil.verbose           0 | 1: the transport's trace on both sides (default 0)
//   xil.timeout_s         seconds any wait for the application may take (default 10)
//   xil.executable        the XIL application (default: Quillet beside the running program)
//   xil.transport_library the host-side transport (default: librtiostream_tcpip.so beside it)
//   pil.version           the installed in-the-loop release (default "6.11 (R2016b)_12")
#pragma once

#include <chrono>
#include <string>
#include <variant>

#include "host/xil/application_registry.h"
#include "host/xil/xil_error.h"

namespace qsim::xil {

struct XilSettings {
    Protocol protocol = Protocol::Tcp;
    bool verbose = false;
    double timeoutSeconds = 10.0;
    std::string executable;
    std::string transportLibrary;
    std::string pilVersion;

    std::chrono::milliseconds timeout() const {
        return std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000.0));
    }
};

std::variant<XilSettings, XilError> readXilSettings();

// The transport's -protocol value.
const char* protocolOption(Protocol protocol);

}  // namespace qsim::xil
