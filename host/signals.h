/* The signal that drives input port 0 and the log of output port 0. */
#ifndef QUILLET_HOST_SIGNALS_H
#define QUILLET_HOST_SIGNALS_H

#include <vector>

#include "simstruct.h"

namespace qsim {

// Input samples, held at zero order: at each step the latest sample whose time is not after
// the step's time (the first sample before it). Without times, sample i is step i's input and
// the last one is held.
struct InputSignal {
    std::vector<double> time;   // empty, or one time per sample, not decreasing
    std::vector<double> value;  // each sample as a double
    std::vector<float> single;  // each sample as the nearest single (what a single port gets)
};

// Output port 0 at every step.
struct OutputLog {
    std::vector<double> time;
    std::vector<double> value;   // the port value, exactly (a single widened to double)
    int dataTypeId = SS_SINGLE;  // the port's data type
};

}  // namespace qsim

#endif
