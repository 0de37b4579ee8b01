/* qsim sweep --junit: the sweep as JUnit XML, one test case per mode (or for the target of an
 * on-target sweep), written by verify's JUnit writer. */
#ifndef QSIM_TOOL_SWEEP_JUNIT_H
#define QSIM_TOOL_SWEEP_JUNIT_H

#include <string>

#include "sweep.h"
#include "target_sweep.h"

namespace qsim::tool {

// One case per mode: classname qsim.sweep.<target> (host, or the PIL target), name the mode; a
// failure names the first mismatching input and its bits, an error why the mode did not run.
std::string sweepJunitXml(const qsim::analysis::SweepReport &report);

// The on-target sweep: one case, classname qsim.sweep.<target>, name "pil". NaN-only
// differences fail only when nanAccepted is false.
std::string targetSweepJunitXml(const TargetSweepSetup &setup, const TargetSweepResult &result,
                                bool nanAccepted);

}  // namespace qsim::tool

#endif
