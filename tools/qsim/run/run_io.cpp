/* A run's input and output, step by step. */
#include "run_io.h"

#include <cerrno>

#include "number_text.h"
#include "result_stream.h"
#include "stimulus.h"
#include "write_all.h"

namespace qsim::tool {
namespace {
// Supplies a simulation's input one step at a time and passes each computed output on. RunIo takes
// the input from a recorded signal or from the stimulus, remembers it, and hands it on with the
// following output to whichever log, input list or CSV stream is attached, so input() has to
// precede output() in each step. CsvStream collects rows as text and writes them once its buffer
// fills or flush() is called.
constexpr size_t kCsvBuffer = 1 << 16;
}

CsvStream::CsvStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    buffer_.reserve(kCsvBuffer + 64);
}

CsvStream::~CsvStream() = default;

std::optional<std::string> CsvStream::header() {
    buffer_ += withInput_ ? "t,u,y\n" : "t,y\n";
    return std::nullopt;
}

std::optional<std::string> CsvStream::row(double t, float u, double y) {
    buffer_ += numberText(t);
    buffer_ += ',';
    if (withInput_) {
        buffer_ += numberText(u);
        buffer_ += ',';
    }
    buffer_ += single_ ? numberText(static_cast<float>(y)) : numberText(y);
    buffer_ += '\n';
    return buffer_.size() >= kCsvBuffer ? flush() : std::nullopt;
}

std::optional<std::string> CsvStream::flush() {
    // Cleared first so that an EPIPE left by an earlier call is not taken for this write's; a
    // failed write leaves buffer_ as it was.
    errno = 0;
    if (auto e = qsim::files::writeAll(fd_, buffer_)) {
        if (errno == EPIPE && fd_ == resultDescriptor()) noteResultPipeClosed();
        return "cannot write " + name_ + ": " + *e;
    }
    buffer_.clear();
    return std::nullopt;
}

RunIo::RunIo(const InputSignal *recorded, double stepSize) : recorded_(recorded) {
    if (recorded_ && !recorded_->value.empty()) held_.emplace(*recorded_, stepSize);
}

void RunIo::outputType(int dataTypeId) {
    if (log_) log_->dataTypeId = dataTypeId;
    if (csv_) csv_->setSingle(dataTypeId == SS_SINGLE);
}

bool RunIo::input(int64_t k, double t, float &single, double &value) {
    if (!recorded_) {
        single = stimulusValue(k);
        value = single;
        lastInput_ = single;
        return true;
    }
    // A recorded signal without samples leaves held_ unset, so the step is refused here instead of
    // indexing an empty vector.
    if (!held_) return false;
    const size_t i = held_->sampleAt(k, t);
    single = recorded_->single[i];
    value = recorded_->value[i];
    lastInput_ = single;
    return true;
}

std::optional<std::string> RunIo::output(int64_t, double t, double value) {
    if (progress_) progress_->add(1);
    if (log_) {
        log_->time.push_back(t);
        log_->value.push_back(value);
        if (inputs_) inputs_->push_back(lastInput_);
    }
    return csv_ ? csv_->row(t, lastInput_, value) : std::nullopt;
}

}  // namespace qsim::tool
