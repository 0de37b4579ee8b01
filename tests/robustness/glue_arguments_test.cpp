// Numbers the MEX entry of every plug-in converts to a flag, a port or a task id: values that
// are not numbers or lie outside int must not reach an undefined conversion (the sanitizer
// build aborts on one) and end as the plain errors a bad call gets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/block.h"
#include "host/engine.h"
#include "host/mx_memory.h"

namespace {

std::unique_ptr<qsim::Block> loadedBlock(const char *plugin, const char *name, const char *path,
                                         const char *root) {
    qsim::BlockConfig config;
    config.pluginPath = plugin;
    config.sfcnName = name;
    config.blockPath = path;
    config.rootModel = root;
    auto loaded = qsim::Block::load(config);
    if (!loaded.ok()) ADD_FAILURE() << loaded.error();
    return loaded.ok() ? std::move(loaded).value() : nullptr;
}

const double kBadNumbers[] = {1e300,
                              -1e300,
                              4294967296.0,
                              -2147483649.0,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};

// mexFunction(t, x, u, flag) as a user calls it from the command line, where only flag 0 is
// allowed.
std::optional<qsim::SimFailure> commandLineCall(qsim::Block &block, double flag) {
    std::vector<qsim::ArrayPtr> owned;
    owned.emplace_back(mxCreateDoubleScalar(0.0));
    owned.emplace_back(mxCreateDoubleMatrix(0, 0));
    owned.emplace_back(mxCreateDoubleMatrix(0, 0));
    owned.emplace_back(mxCreateDoubleScalar(flag));
    std::vector<const mxArray *> prhs;
    for (auto &a : owned) prhs.push_back(a.get());
    MexFunctionEntry entry = block.plugin().mexFunction();
    mxArray *plhs[1] = {nullptr};
    auto call = [&] { entry(1, plhs, static_cast<int>(prhs.size()), prhs.data()); };
    std::optional<qsim::SimFailure> result =
        block.call("mexFunction", "mexFunction(command line)", call);
    mxDestroyArray(plhs[0]);
    return result;
}

TEST(GlueArguments, CommandLineFlagOutsideIntIsRefused) {
    auto block =
        loadedBlock(ROBUSTNESS_ORRERY_PLUGIN, "Orrery", "Quillet/Block Builder", "Quillet");
    ASSERT_TRUE(block);
    for (double flag : kBadNumbers) {
        std::optional<qsim::SimFailure> r = commandLineCall(*block, flag);
        ASSERT_TRUE(r) << "flag " << flag;
        EXPECT_NE(r->message.find("Only the sizes call"), std::string::npos)
            << flag << ": " << r->message;
    }
}

TEST(GlueArguments, MethodArgumentsOutsideIntAreRefusedOrHarmless) {
    auto block = loadedBlock(ROBUSTNESS_MSF_PLUGIN, "Quillet_msf", "qsim_root/Model", "qsim_root");
    ASSERT_TRUE(block);
    ASSERT_FALSE(block->registerBlock());
    qsim::Simulation sim(*block, qsim::SimulationOptions{});
    ASSERT_FALSE(sim.setUp());
    for (double bad : kBadNumbers) {
        // A double scalar where the sim-state structure belongs is refused with a reason.
        qsim::ArrayPtr notAState(mxCreateDoubleScalar(bad));
        std::optional<qsim::SimFailure> r =
            block->callFlag(SS_CALL_SET_SIM_STATE, {}, nullptr, notAState.get());
        ASSERT_TRUE(r) << bad;
        EXPECT_NE(r->message.find("not a 1x1 structure"), std::string::npos) << r->message;
        // A port number outside int names no port: the block refuses it or ignores it.
        (void)block->callFlag(SS_CALL_SET_INPUT_PORT_DATA_TYPE, {bad, bad});
    }
}

}  // namespace
