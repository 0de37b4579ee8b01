/*
 * Gives the default worker count, at least 1 if unknown.
 */
#include "parallel.h"

namespace qsim::analysis {

unsigned defaultThreadCount() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

}  // namespace qsim::analysis
