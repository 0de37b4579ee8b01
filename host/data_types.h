/* Data types of one simulation: the built-in ids with their sizes, and the ids the generic
 * host function hands out (operation 132), whose sizes the data-type-size entry sets. */
#ifndef QUILLET_HOST_DATA_TYPES_H
#define QUILLET_HOST_DATA_TYPES_H

#include <cstddef>
#include <map>
#include <string>

#include "host/api.h"

namespace qsim {

class QSIM_API DataTypes {
public:
    static constexpr int kFirstRegisteredId = 100;

    // Size in bytes of a built-in or registered type; 0 when unknown or not set yet.
    size_t sizeOf(int id) const;
    bool isBuiltIn(int id) const;
    bool isRegistered(int id) const;
    // A new id (>= kFirstRegisteredId) without a size yet.
    int registerNew();
    // Sets a registered type's size; false for built-ins, unknown ids and sizes <= 0.
    bool setSize(int id, int size);

    static std::string name(int id);  // "double", "single", ..., "type 100"

private:
    int next_ = kFirstRegisteredId;
    std::map<int, size_t> registered_;
};

}  // namespace qsim

#endif
