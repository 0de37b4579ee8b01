// A batched fast path for long runs and sweeps: the step commands of many inputs go to the XIL
// application in one host message, and their responses are read back in order, through the
// same communication and application services (and IO buffer) the SIL block uses. The
// application serves the commands one after the other, so the outputs equal those of single
// steps bit for bit.
#ifndef QUILLET_HOST_XIL_STEP_BATCH_H
#define QUILLET_HOST_XIL_STEP_BATCH_H

#include <cstddef>
#include <optional>
#include <span>

#include "host/xil/xil_error.h"
#include "xil_protocol.h"

namespace qsim::xil {

// Step commands per host message: small enough that the responses of one message fit the
// socket buffers of a UDP connection, far below the application's receive buffer.
inline constexpr std::size_t kDefaultStepsPerMessage = 128;
// The most step commands one message can carry to the application (3846).
inline constexpr std::size_t kMaxStepsPerMessage = XIL_BUFFER_SIZE / CMD_STEP_SIZE;

// Runs outputs[i] = step(inputs[i]) for every input (the spans have the same size). comms and
// appService are the handles of xilCommsCreate and xilHostAppSvcCreate, with the application
// service registered. Each response is read with the SIL block's item reader and fails with the
// block's message ids. A step that fails (a status item, an unexpected item) ends the batch
// after the responses of its message have been read, so the connection stays usable; a fault
// signal (its value 1 is the step's index in inputs, not a time) and a communication failure
// end it at once, the signal with the connection closed. Outputs before the failing step are
// written. perMessage is clamped to 1..kMaxStepsPerMessage.
__attribute__((visibility("default"))) std::optional<XilError> runStepBatch(
    void *comms, void *appService, std::span<const float> inputs, std::span<float> outputs,
    std::size_t perMessage = kDefaultStepsPerMessage);

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_STEP_BATCH_H
