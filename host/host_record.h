/* What SimStruct.hostData points to: the host's per-block bookkeeping, for the entries and
 * setters a plug-in calls with only the SimStruct in hand. Internal to the host library. */
#ifndef QUILLET_HOST_HOST_RECORD_H
#define QUILLET_HOST_HOST_RECORD_H

#include "simstruct.h"

namespace qsim {

class Block;
class GenericHost;
class SetterRecorder;
class DataTypes;

struct HostRecord {
    Block *block;
    GenericHost *generic;
    SetterRecorder *setters;
    DataTypes *types;
};

inline HostRecord *hostRecord(const SimStruct *S) {
    return S ? static_cast<HostRecord *>(S->hostData) : nullptr;
}

}  // namespace qsim

#endif
