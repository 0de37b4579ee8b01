// Quillet_msf's methods, built into this test program, called on a SimStruct that the host
// stand-in builds and serves: its entries and generic host function answer (and can be
// scripted to refuse or to fill other values), its recorders keep every setting, and its trace
// gives every host call, entry call and setting the block makes, in order, one line each.
#ifndef QUILLET_TESTS_SIM_TARGET_HOST_HARNESS_H
#define QUILLET_TESTS_SIM_TARGET_HOST_HARNESS_H

#include <cstdint>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/block.h"
#include "simstruct.h"

namespace simtest {

class HostBlock {
public:
    // mode: SS_MODE_*; genericFcn: whether the generic host function is present; dworkEntry:
    // whether the DWork-count entry is present. The model extension is present.
    explicit HostBlock(int mode = SS_MODE_NORMAL, bool genericFcn = true, bool dworkEntry = true);
    ~HostBlock();
    HostBlock(const HostBlock &) = delete;
    HostBlock &operator=(const HostBlock &) = delete;

    qsim::Block &host() { return *block_; }
    qsim::GenericHost &generic() { return block_->generic(); }
    SimStruct *S() { return block_->S(); }
    void setExtension(bool on);

    // The trace lines since construction or the last clearEvents().
    std::vector<std::string> events() const;
    void clearEvents();
    bool called(int operation) const { return block_->generic().countOf(operation) > 0; }
    // Index of the first event that starts with prefix, or -1.
    int find(const std::string &prefix) const;

    // Scripting on top of the host's own.
    // Identifiers operation 327 fills, one per call (the host's answer once they are used up).
    void fillPortIdentifiers(std::deque<int32_t> identifiers);
    // The data type identifier operation 132 fills instead of a new one.
    void fillDataTypeId(int32_t identifier);
    // Every attribute bit of a port set and its identifier 0x5A5A when the block's first host
    // call after the port's dimensions (106, 107) is made, so that each bit the block clears
    // and each identifier it stores shows.
    void presetPortRecords();

    // What the simulator does after mdlInitializeSizes: DWork and port storage of the
    // registered sizes, the task id of sample time 0.
    void allocateRunTime(int firstSampleTaskId = 0);
    float &input() { return *static_cast<float *>(S()->inputs[0].signal); }
    float &output() { return *static_cast<float *>(S()->outputs[0].signal); }

private:
    std::unique_ptr<qsim::Block> block_;
    std::ostringstream trace_;
    std::deque<int32_t> identifiers_;
    int extensionMarker_ = 0;
};

}  // namespace simtest

#endif  // QUILLET_TESTS_SIM_TARGET_HOST_HARNESS_H
