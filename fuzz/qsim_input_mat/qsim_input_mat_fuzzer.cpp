/* qsim's MAT-file input reader (the one `qsim run --input u.mat` uses) fed arbitrary files: the
 * read ends (no crash, no overrun, no allocation beyond what the file's size allows: the
 * structure check runs before libmatio) with a signal or a refusal of the form
 * qsim_signal_check.h says. */
#include <cstdint>
#include <string>

#include "fuzz_input_file.h"
#include "qsim_signal_check.h"
#include "signal_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzzing::InputFile file("u.mat");
    const std::string &path = file.hold(data, size);
    qsim::InputSignal input;
    fuzzing::checkSignalRead(path, qsim::tool::readInputMat(path, input), input);
    return 0;
}
