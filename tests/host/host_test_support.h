/* Helpers shared by the host, custom-block and qsim tests. */
#ifndef QUILLET_TESTS_HOST_HOST_TEST_SUPPORT_H
#define QUILLET_TESTS_HOST_HOST_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "float_bits.h"
#include "host/block.h"
#include "host/engine.h"

namespace qsim::testing {

// A block of the Orrery plug-in as normal mode loads it.
inline BlockConfig orreryConfig() {
    BlockConfig c;
    c.pluginPath = QSIM_TEST_ORRERY_PLUGIN;
    c.sfcnName = "Orrery";
    c.blockPath = "Quillet/Block Builder";
    c.rootModel = "Quillet";
    return c;
}

inline std::unique_ptr<Block> loadBlock(const BlockConfig &config) {
    auto loaded = Block::load(config);
    if (!loaded.ok()) ADD_FAILURE() << loaded.error();
    return loaded.ok() ? std::move(loaded).value() : nullptr;
}

// Calls one method pointer of the block as the host does (one MEX call).
template <class F>
std::optional<SimFailure> callMethod(Block &b, const char *name, F f) {
    return b.call(name, name, f);
}

}  // namespace qsim::testing

#endif
