/* What an input reader of qsim must answer, checked in the fuzz harnesses of the CSV and MAT
 * readers: a refusal names the file; an accepted signal has at least one sample, one single
 * per value, and either no times or one finite, non-decreasing time per sample. */
#ifndef QUILLET_FUZZ_QSIM_SIGNAL_CHECK_H
#define QUILLET_FUZZ_QSIM_SIGNAL_CHECK_H

#include <cmath>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "host/signals.h"

namespace fuzzing {

inline void checkSignalRead(const std::string &path, const std::optional<std::string> &error,
                            const qsim::InputSignal &input) {
    if (error) {
        FUZZ_CHECK(error->find(path) != std::string::npos, "the refusal names no file: %s",
                   error->c_str());
        return;
    }
    FUZZ_CHECK(!input.value.empty(), "an accepted signal has no samples");
    FUZZ_CHECK(input.single.size() == input.value.size(), "%zu singles for %zu values",
               input.single.size(), input.value.size());
    FUZZ_CHECK(input.time.empty() || input.time.size() == input.value.size(),
               "%zu times for %zu values", input.time.size(), input.value.size());
    for (size_t i = 0; i < input.time.size(); ++i) {
        FUZZ_CHECK(std::isfinite(input.time[i]), "time %zu is not finite", i);
        FUZZ_CHECK(i == 0 || input.time[i] >= input.time[i - 1], "time %zu goes back", i);
    }
}

}  // namespace fuzzing

#endif
