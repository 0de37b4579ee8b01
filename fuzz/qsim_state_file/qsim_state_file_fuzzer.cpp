/* qsim's sim-state file reader (the one `qsim run --load-state` uses) fed arbitrary files.
 *
 * Each input is written to a file and read back as the state of "Quillet_msf" with the checksum
 * the block registers (its own simStateChecksum, linked in). What must hold: the read ends (no
 * crash, no overrun, no allocation beyond what the file's size allows); a refusal names the file; a
 * state it takes has the form the engine restores (checkSimState passes). */
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "fuzz_input_file.h"
#include "host/sim_state.h"
#include "sim_state.h"
#include "state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzzing::InputFile file("state.mat");
    const std::string &path = file.hold(data, size);
    const qsim::tool::SimStateChecksum checksum = {simStateChecksum[0], simStateChecksum[1],
                                                   simStateChecksum[2], simStateChecksum[3]};
    qsim::ArrayPtr state;
    auto error = qsim::tool::readStateFile(path, "Quillet_msf", checksum, state);
    if (error) {
        FUZZ_CHECK(error->find(path) != std::string::npos, "the refusal names no file: %s",
                   error->c_str());
        FUZZ_CHECK(!state, "a refused state was handed out");
        return 0;
    }
    FUZZ_CHECK(state != nullptr, "an accepted state is missing");
    auto why = qsim::checkSimState(state.get());
    FUZZ_CHECK(!why, "an accepted state is malformed: %s", why->c_str());
    return 0;
}
