// The utilities' release stops every application whose stop hook never ran. An emulator on a
// bare-metal target's serial link ends once the host's end of the link is closed, so the host
// end goes first: the emulator then ends by itself instead of being killed after the wait.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/mex_output.h"
#include "host/xil/xil_host.h"
#include "simstruct.h"
#include "xil_services.h"

namespace {

TEST(XilUtilsDestroy, ClosesASerialLinksHostEndBeforeStoppingItsEmulator) {
    qsim::xil::XilConfig config;
    qsim::xil::PilTarget target;
    target.name = "board";
    target.kind = qsim::xil::TargetKind::BareMetal;
    target.emulator = XIL_FAKE_APP;  // holds the link until its host end closes
    target.machine = "board";
    target.program = "firmware.elf";
    config.pil = target;
    ASSERT_FALSE(qsim::registerXilHostFunctions(config));

    SimStruct S{};
    void *utils = nullptr;
    ASSERT_EQ(xilSimulatorUtilsCreate(&utils, &S), 0);
    std::vector<mxArray *> inputs = {
        mxCreateString("@xil.connectivity.SimulatorInterface.getSILPILInterface"),
        mxCreateDoubleScalar(1.0), mxCreateString("qsim_root/Block"), mxCreateString("uint8")};
    ASSERT_EQ(xilUtilsCallHost(utils, 0, nullptr, static_cast<int>(inputs.size()), inputs.data(),
                               "xil.pil.SILPILInterface.sfunctionPILStartHook"),
              0);
    for (mxArray *a : inputs) mxDestroyArray(a);

    // No stop hook: the release finds the emulator still running.
    qsim::clearWarnings();
    xilUtilsDestroy(utils);
    const auto warnings = qsim::warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("firmware.elf (target board under"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("exited with status 0"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[0].find("SIGTERM"), std::string::npos) << warnings[0];
    qsim::registerXilHostFunctions();
}

}  // namespace
