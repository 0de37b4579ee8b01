/* A run's input and output, step by step: the input from a recorded signal (held at zero order)
 * or the built-in stimulus computed per step; the output kept in a log, streamed as CSV rows,
 * or dropped. Nothing here grows with the run's length unless a log is kept. */
#ifndef QUILLET_TOOLS_QSIM_RUN_IO_H
#define QUILLET_TOOLS_QSIM_RUN_IO_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/engine.h"
#include "host/signals.h"
#include "progress.h"

namespace qsim::tool {

// CSV rows "t,y" (or "t,u,y" with the input beside the output) written to a descriptor through a
// fixed buffer.
class CsvStream {
public:
    CsvStream(int fd, std::string name);  // name: for messages ("'y.csv'", "standard output")
    ~CsvStream();
    CsvStream(const CsvStream &) = delete;
    CsvStream &operator=(const CsvStream &) = delete;

    void setSingle(bool single) { single_ = single; }  // y as single precision (else double)
    void setWithInput(bool withInput) { withInput_ = withInput; }  // a u column before y
    std::optional<std::string> header();
    std::optional<std::string> row(double t, float u, double y);
    std::optional<std::string> flush();

private:
    int fd_;
    std::string name_;
    std::string buffer_;
    bool single_ = true;
    bool withInput_ = false;
};

class RunIo final : public StepIo {
public:
    // recorded: the input file's signal, or null for the built-in stimulus.
    RunIo(const InputSignal *recorded, double stepSize);

    void keepLog(OutputLog *log) { log_ = log; }
    // With the output log, also the input each step's output was computed from.
    void keepInputs(std::vector<float> *inputs) { inputs_ = inputs; }
    void streamTo(CsvStream *csv) { csv_ = csv; }
    void countSteps(qsim::analysis::Progress *progress) { progress_ = progress; }

    void outputType(int dataTypeId) override;
    bool input(int64_t k, double t, float &single, double &value) override;
    std::optional<std::string> output(int64_t k, double t, double value) override;

private:
    const InputSignal *recorded_;
    std::optional<HeldInput> held_;
    float lastInput_ = 0.0f;  // the input of the step being computed, for its output row
    OutputLog *log_ = nullptr;
    std::vector<float> *inputs_ = nullptr;
    CsvStream *csv_ = nullptr;
    qsim::analysis::Progress *progress_ = nullptr;
};

}  // namespace qsim::tool

#endif
