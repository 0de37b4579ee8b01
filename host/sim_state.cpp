/* Checks and builds sim-state structures. */
#include "host/sim_state.h"

#include <cmath>
#include <cstring>

namespace qsim {

// Checks, builds and reads the struct a block saves as its state. The checks run from the outside
// in, since each mx call relies on what earlier ones established, and the first failure ends them
// with its text. The two readers test nothing themselves, so they need a state that has passed
// checkSimState. Fields are addressed by position, which is why the check compares names in order.
std::optional<std::string> checkSimState(const mxArray *state) {
    if (!state) return "the state is empty";
    if (!mxIsStruct(state)) return "the state is not a struct";
    if (mxGetNumberOfElements(state) != 1) {
        return "the state is a " + std::to_string(mxGetM(state)) + "x" +
               std::to_string(mxGetN(state)) + " struct array, not 1x1";
    }
    if (mxGetNumberOfFields(state) != 5) {
        return "the state has " + std::to_string(mxGetNumberOfFields(state)) +
               " fields instead of 5";
    }
    for (int i = 0; i < 5; ++i) {
        const char *name = mxGetFieldNameByNumber(state, i);
        if (!name || std::strcmp(name, kSimStateFields[i]) != 0) {
            return "field " + std::to_string(i) + " of the state is '" +
                   std::string(name ? name : "") + "' where '" + kSimStateFields[i] + "' belongs";
        }
    }
    const mxArray *tNext = mxGetFieldByNumber_700(state, 0, 3);
    if (!mxIsDouble(tNext) || mxGetNumberOfElements(tNext) != 1 ||
        !std::isfinite(mxGetScalar(tNext))) {
        return "field 'tNext' of the state is not a finite double scalar";
    }
    const mxArray *tid = mxGetFieldByNumber_700(state, 0, 4);
    if (!mxIsDouble(tid) || mxGetNumberOfElements(tid) != 1) {
        return "field 'tNextTid' of the state is not a double scalar";
    }
    double v = mxGetScalar(tid);
    // The cast in simStateTNextTid drops the fraction, so the open bounds lie one beyond the int
    // range: 2147483647.5 passes and becomes 2147483647, while 2147483648.0 fails.
    if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) {
        return "field 'tNextTid' of the state is outside the 32-bit range";
    }
    return std::nullopt;
}

ArrayPtr makeTimingSimState(double tNext, int tNextTid) {
    const char *names[5] = {kSimStateFields[0], kSimStateFields[1], kSimStateFields[2],
                            kSimStateFields[3], kSimStateFields[4]};
    ArrayPtr s(mxCreateStructMatrix_700(1, 1, 5, names));
    // The struct takes ownership of both scalars, so freeing it frees them too. Fields 0 to 2 are
    // never set and stay null.
    mxSetFieldByNumber_700(s.get(), 0, 3, mxCreateDoubleScalar(tNext));
    mxSetFieldByNumber_700(s.get(), 0, 4, mxCreateDoubleScalar(static_cast<double>(tNextTid)));
    return s;
}

double simStateTNext(const mxArray *state) {
    return mxGetScalar(mxGetFieldByNumber_700(state, 0, 3));
}

int simStateTNextTid(const mxArray *state) {
    return static_cast<int>(std::trunc(mxGetScalar(mxGetFieldByNumber_700(state, 0, 4))));
}

}  // namespace qsim
