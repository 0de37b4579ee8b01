/* The sweep's evaluator of an in-process block (normal and modelref): mdlOutputs on the block's
 * own port buffers, input by input. Header-only so that the sweep's benchmark measures this very
 * loop without the rest of qsim. */
#ifndef QUILLET_TOOLS_QSIM_PORT_BUFFER_EVALUATOR_H
#define QUILLET_TOOLS_QSIM_PORT_BUFFER_EVALUATOR_H

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "simstruct.h"
#include "sweep.h"

namespace qsim::tool {

class PortBufferEvaluator : public qsim::analysis::SweepEvaluator {
public:
    // S must have a single-precision input and output port and mdlOutputs; owner keeps the
    // block set up for as long as the evaluator lives.
    PortBufferEvaluator(SimStruct *S, std::shared_ptr<void> owner)
        : S_(S), owner_(std::move(owner)) {
        in_ = static_cast<float *>(S->inputs[0].signal);
        out_ = static_cast<float *>(S->outputs[0].signal);
        outputs_ = S->methods.outputs;
        tid_ = S->sampleTimeTaskIds ? S->sampleTimeTaskIds[0] : 0;
    }

    std::optional<std::string> evaluate(std::span<const float> in, std::span<float> out) override {
        for (std::size_t i = 0; i < in.size(); ++i) {
            *in_ = in[i];
            outputs_(S_, tid_);
            out[i] = *out_;
        }
        if (S_->errorStatus) return std::string("mdlOutputs: ") + S_->errorStatus;
        return std::nullopt;
    }

private:
    SimStruct *S_;
    std::shared_ptr<void> owner_;
    float *in_ = nullptr;
    float *out_ = nullptr;
    void (*outputs_)(SimStruct *, int) = nullptr;
    int tid_ = 0;
};

}  // namespace qsim::tool

#endif
