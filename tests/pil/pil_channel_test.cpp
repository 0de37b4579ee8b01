// The bare-metal firmware's channel to the host, end to end under the emulator: when the host
// closes its end of the link, the firmware sees the end of its input and ends by itself, so the
// emulator needs no signal to stop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/xil/pil_launch.h"
#include "host/xil/pil_targets.h"
#include "pil_test_support.h"

namespace {

using namespace std::chrono_literals;

TEST(PilChannel, TheFirmwareEndsByItselfWhenTheHostLeaves) {
    int checked = 0;
    for (const std::string &name : pil_test::builtTargets()) {
        const auto *info = qsim::xil::findTarget(name);
        ASSERT_NE(info, nullptr);
        if (info->kind != qsim::xil::TargetKind::BareMetal) continue;
        SCOPED_TRACE(name);
        const auto emulator = qsim::xil::findOnPath(info->emulator);
        ASSERT_TRUE(emulator.has_value()) << info->emulator;
        qsim::xil::PilTarget target{name, info->kind, *emulator, info->machine,
                                    pil_test::targetBuild(name, "Quillet")};
        auto started = qsim::xil::startOnTarget(target, {}, 30s);
        ASSERT_TRUE(started.ok()) << started.error().id;
        ASSERT_NE(started.value().hostEnd, nullptr);
        started.value().hostEnd->close();
        // A busy machine may starve the emulator: the wait is generous, and the firmware needs
        // none of it but its start-up.
        const auto report = started.value().process->stop(60s);
        EXPECT_EQ(report.lastResort, "") << report.description;
        EXPECT_NE(report.description.find("exited with status"), std::string::npos)
            << report.description;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no bare-metal target was built";
}

}  // namespace
