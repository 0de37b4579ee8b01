/* The steps verify compares: those at which a block has a sample hit (between two hits a block
 * shows its held output, not a computed one). */
#ifndef QUILLET_TOOLS_QSIM_STEP_SELECTION_H
#define QUILLET_TOOLS_QSIM_STEP_SELECTION_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qsim::tool {

// The elements of perStep at the given step indices (those it has).
template <typename T>
std::vector<T> atSteps(const std::vector<T> &perStep, const std::vector<int64_t> &steps) {
    std::vector<T> out;
    out.reserve(steps.size());
    for (int64_t k : steps) {
        if (static_cast<std::size_t>(k) < perStep.size())
            out.push_back(perStep[static_cast<std::size_t>(k)]);
    }
    return out;
}

}  // namespace qsim::tool

#endif
