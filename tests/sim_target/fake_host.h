// A small stand-in of the simulator for driving Quillet_msf's methods directly: one block's
// SimStruct with scriptable host entries and generic host function, and a log of every host
// call and model-reference setting the block makes, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "simstruct.h"

namespace fake {

struct Checksum {
    std::string modelName;
    std::vector<uint32_t> words;
};

class Block {
public:
    // mode: SS_MODE_*; hostFunction: whether the generic host function is present;
    // dworkEntry: whether the DWork-count entry is present.
    explicit Block(int mode = SS_MODE_NORMAL, bool hostFunction = true, bool dworkEntry = true);
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    SimStruct *S() { return &s_; }
    // The model information's optional extension pointer (null in the command-line call).
    void setExtension(bool on) { info_.extension = on ? &extensionMarker_ : nullptr; }

    // Every host call, entry call and setting, one line each, e.g. "host 91 -1 d=1".
    std::vector<std::string> events;
    // Host call operation numbers only, in order.
    std::vector<int> operations() const;
    bool called(int operation) const;
    // Index of the first event that starts with prefix, or -1.
    int find(const std::string &prefix) const;

    // Scripting. Unlisted operations answer 1.
    std::map<int, int> answers;
    std::deque<int32_t> portIdentifiers;  // filled by op 327, one per call; 0 when empty
    int32_t dataTypeId = 14;              // filled by op 132
    void *runMarker = nullptr;            // filled by op 95
    int32_t contextTaskId = 0;            // filled by op 96
    bool refuseInputPorts = false, refuseOutputPorts = false;
    bool refuseInputDims = false, refuseOutputDims = false;
    bool refuseDWork = false, refuseDataTypeSize = false;

    // Captured data.
    std::vector<Checksum> checksums;
    const void *symbolListRecord = nullptr;  // op 72's record as passed
    const void *dataMapAddress = nullptr;    // op 64's data
    std::map<int, int> dataTypeSizes;        // id -> bytes

    // What the simulator does after mdlInitializeSizes: DWork storage of the registered size,
    // port buffers, the task id of sample time 0.
    void allocateRunTime(int firstSampleTaskId = 0);
    float &input() { return inputValue_; }
    float &output() { return outputValue_; }

    void log(std::string line) { events.push_back(std::move(line)); }
    void recordHostCall(int operation, int intArg, void *data);

private:
    SimStruct s_{};
    SsModelInfo info_{};
    std::vector<SsPortInfo> inputs_, outputs_;
    std::vector<SsDWork> dwork_;
    std::vector<std::vector<unsigned char>> dworkData_;
    double sampleTimes_[1]{}, offsetTimes_[1]{};
    int taskIds_[1]{};
    bool hits_[1]{};
    int extensionMarker_ = 0;
    float inputValue_ = 0.0f, outputValue_ = 0.0f;

    friend struct Entries;
};

Block &of(SimStruct *S);

// Settings made on SimStructs that belong to no Block (the glue's command-line call).
extern std::vector<std::string> unattachedEvents;
extern std::vector<Checksum> unattachedChecksums;

// Renders a double so that -0, inf and nan stay distinguishable.
std::string num(double v);

}  // namespace fake
