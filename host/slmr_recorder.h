/* Recordings of the model-reference and fixed-point setters (slmr.h) a block calls. Each call
 * is kept with its arguments; the system initialize and reset methods are stored into the
 * block's SimStruct. Calls on a SimStruct the host did not build (the glue's command-line
 * SimStruct) go to orphanSetterRecorder(). */
#ifndef QUILLET_HOST_SLMR_RECORDER_H
#define QUILLET_HOST_SLMR_RECORDER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/api.h"
#include "simstruct.h"

namespace qsim {

struct SetterCall {
    std::string name;                // e.g. "slmrSetIsInlineParamsOn"
    std::vector<double> numbers;     // numeric and boolean arguments, in order
    std::vector<std::string> texts;  // text arguments, in order (a null text reads "")
    std::vector<uint32_t> words;     // the checksum words of the checksum registration
};

class QSIM_API SetterRecorder {
public:
    void record(SetterCall call);
    const std::vector<SetterCall> &calls() const { return calls_; }
    // The most recent call of that name, if any.
    std::optional<SetterCall> last(const std::string &name) const;
    size_t countOf(const std::string &name) const;
    std::vector<std::string> names() const;  // in call order
    void clear() { calls_.clear(); }

private:
    std::vector<SetterCall> calls_;
};

QSIM_API SetterRecorder &orphanSetterRecorder();

}  // namespace qsim

#endif
