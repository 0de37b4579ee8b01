/* Reading the input signal, CSV (header, columns t,u) or MAT-file (variable u, optionally t), and
 * writing the output log as a MAT-file (variables t, y, and u when asked); CSV output is streamed
 * by the run. Every failure answers a text naming the file and what is wrong with it. The time is
 * read from 't' or 'time', the input from 'u', unless the user names them; a column or variable
 * the reader does not read is refused by name, unless the user named what to read. */
#ifndef QUILLET_TOOLS_QSIM_SIGNAL_FILES_H
#define QUILLET_TOOLS_QSIM_SIGNAL_FILES_H

#include <optional>
#include <string>
#include <vector>

#include "host/signals.h"

namespace qsim::tool {

bool isMatFile(const std::string &path);  // by the ".mat" suffix

// The columns (CSV) or variables (MAT-file) an input is read from, as the user named them.
struct InputNames {
    std::string time;   // empty: 't' or 'time' (optional)
    std::string value;  // empty: 'u'
    bool named() const { return !time.empty() || !value.empty(); }
};

std::optional<std::string> readInputCsv(const std::string &path, InputSignal &input,
                                        const InputNames &columns = {});
std::optional<std::string> readInputMat(const std::string &path, InputSignal &input,
                                        const InputNames &variables = {});
// With inputs, also the variable u (single precision) beside t and y.
std::optional<std::string> writeOutputMat(const std::string &path, const OutputLog &log,
                                          const std::vector<float> *inputs = nullptr);

// The input as one single-precision sample per step (variable u, no t), bits kept.
std::optional<std::string> writeStepInputMat(const std::string &path, const InputSignal &input);
// A run's output as writeOutputMat wrote it (t and y, of the same length).
std::optional<std::string> readOutputMat(const std::string &path, OutputLog &log);

// By suffix: .mat (read with variables) or CSV (read with columns).
std::optional<std::string> readInput(const std::string &path, InputSignal &input,
                                     const InputNames &columns = {},
                                     const InputNames &variables = {});

// Checks the times of an input: finite and not decreasing.
std::optional<std::string> checkInputTimes(const std::string &path, const InputSignal &input);

}  // namespace qsim::tool

#endif
