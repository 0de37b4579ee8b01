/* Built-in and registered data types. */
#include "host/data_types.h"

namespace qsim {
namespace {

// Looks up sizes and names in a fixed table for ids 0 to 8, and sizes in a map for ids that
// registerNew has handed out.
struct BuiltIn {
    const char *name;
    size_t size;
};
// Indexed by built-in id.
constexpr BuiltIn kBuiltIns[] = {{"double", 8}, {"single", 4}, {"int8", 1},
                                 {"uint8", 1},  {"int16", 2},  {"uint16", 2},
                                 {"int32", 4},  {"uint32", 4}, {"boolean", 1}};
constexpr int kBuiltInCount = sizeof kBuiltIns / sizeof kBuiltIns[0];

}  // namespace

bool DataTypes::isBuiltIn(int id) const { return id >= 0 && id < kBuiltInCount; }

bool DataTypes::isRegistered(int id) const { return registered_.count(id) != 0; }

size_t DataTypes::sizeOf(int id) const {
    if (isBuiltIn(id)) return kBuiltIns[id].size;
    auto it = registered_.find(id);
    return it == registered_.end() ? 0 : it->second;
}

int DataTypes::registerNew() {
    int id = next_++;
    // The entry is made at once with size 0, which sizeOf reports as unknown; setSize changes only
    // ids that already have an entry.
    registered_[id] = 0;
    return id;
}

bool DataTypes::setSize(int id, int size) {
    auto it = registered_.find(id);
    if (it == registered_.end() || size <= 0) return false;
    it->second = static_cast<size_t>(size);
    return true;
}

// Being static, it cannot consult the map, so an id that was never registered also gets a "type N"
// name.
std::string DataTypes::name(int id) {
    if (id >= 0 && id < kBuiltInCount) return kBuiltIns[id].name;
    return "type " + std::to_string(id);
}

}  // namespace qsim
