/* qsim's CSV input reader (the one `qsim run --input u.csv` uses) fed arbitrary files: the read
 * ends (no crash, no overrun) with a signal or a refusal of the form qsim_signal_check.h says. */
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "qsim_signal_check.h"
#include "signal_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzzing::InputFile file("u.csv");
    const std::string &path = file.hold(data, size);
    qsim::InputSignal input;
    fuzzing::checkSignalRead(path, qsim::tool::readInputCsv(path, input), input);
    return 0;
}
