/* Errors raised into the simulator during a call into a plug-in (the SIL block raises them by
 * message id through the XIL utilities, then returns). The engine stops the run after that
 * method, as for an error status, and reports "qsim: error: <message> [<id>]". */
#ifndef QUILLET_HOST_SIM_ERRORS_H
#define QUILLET_HOST_SIM_ERRORS_H

#include <optional>

#include "host/api.h"
#include "host/host_functions.h"

namespace qsim {

// Records an error raised during the current plug-in call. The first one raised during a
// call is the one the engine reports; later ones are kept as the last error only.
QSIM_API void raiseSimulationError(HostError e);
// The error most recently raised (kept until clearSimulationErrors), for tests.
QSIM_API std::optional<HostError> lastSimulationError();
QSIM_API void clearSimulationErrors();

// For the engine: takes the first error raised since the previous take.
QSIM_API std::optional<HostError> takePendingSimulationError();

}  // namespace qsim

#endif
