#include "host_harness.h"

#include <gtest/gtest.h>

#include <cstring>

#include "host/trace.h"

namespace simtest {

HostBlock::HostBlock(int mode, bool genericFcn, bool dworkEntry) {
    qsim::BlockConfig config;
    // The plug-in file only gives the host a block to serve; the methods under test are this
    // program's own build of the target.
    config.pluginPath = QUILLET_MSF_PLUGIN;
    config.sfcnName = "Quillet_msf";
    config.blockPath = "qsim_root/Model";
    config.rootModel = "qsim_root";
    config.mode = mode;
    config.genericFcn = genericFcn;
    config.dworkEntry = dworkEntry;
    auto loaded = qsim::Block::load(config);
    if (!loaded.ok())
        throw std::runtime_error("cannot load " + config.pluginPath + ": " + loaded.error());
    block_ = std::move(loaded).value();
    // Set after loading, so the trace starts with what the test itself does.
    qsim::trace::setStream(&trace_);
}

// trace_ is destroyed before block_, so the host must let go of the stream first.
HostBlock::~HostBlock() { qsim::trace::setStream(nullptr); }

void HostBlock::setExtension(bool on) {
    block_->modelInfo().extension = on ? &extensionMarker_ : nullptr;
}

std::vector<std::string> HostBlock::events() const {
    std::vector<std::string> lines;
    std::istringstream in(trace_.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void HostBlock::clearEvents() { trace_.str(""); }

int HostBlock::find(const std::string &prefix) const {
    const std::vector<std::string> all = events();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
}

void HostBlock::fillPortIdentifiers(std::deque<int32_t> identifiers) {
    identifiers_ = std::move(identifiers);
    generic().script(327, [this](SimStruct *, int, void *data) {
        SsDataTypeIdQuery query;
        // The record is copied, but its dataTypeId pointer still leads to the caller's variable.
        std::memcpy(&query, data, sizeof query);
        *query.dataTypeId = SS_SINGLE;
        if (!identifiers_.empty()) {
            *query.dataTypeId = identifiers_.front();
            identifiers_.pop_front();
        }
        return 1;
    });
}

void HostBlock::fillDataTypeId(int32_t identifier) {
    generic().script(132, [identifier](SimStruct *, int, void *data) {
        *static_cast<int32_t *>(data) = identifier;
        return 1;
    });
}

void HostBlock::presetPortRecords() {
    // The counts come from the SimStruct at call time, when the block has already set them.
    auto preset = [](SsPortInfo *ports, int count) {
        for (int i = 0; i < count; ++i) {
            ports[i].attributes = 0xFFFFFFFFu;
            ports[i].identifier = 0x5A5A;
        }
    };
    generic().script(106, [preset](SimStruct *S, int, void *) {
        preset(S->inputs, S->numInputPorts);
        return 1;
    });
    generic().script(107, [preset](SimStruct *S, int, void *) {
        preset(S->outputs, S->numOutputPorts);
        return 1;
    });
}

void HostBlock::allocateRunTime(int firstSampleTaskId) {
    // Creates the task id array that the next line writes to.
    block_->allocateSampleTimes(1);
    S()->sampleTimeTaskIds[0] = firstSampleTaskId;
    if (auto error = block_->allocateRunTimeStorage()) ADD_FAILURE() << *error;
}

}  // namespace simtest
