/*
 * Turns the parsed sweep options into a setup, runs the sweep and maps its outcome to an exit
 * status. The thread count, the bit range and the target are checked in that order before anything
 * runs, so a bad option ends with status 2 and no sweep. The option checks return an optional
 * message in which a value means an error and nullopt means success; parseBits works the other way
 * round, with nullopt for text it rejects.
 */
#include "target_sweep_command.h"

#include <charconv>
#include <cstdio>

#include "host/interrupt.h"
#include "host/xil/pil_targets.h"
#include "locations.h"
#include "log.h"
#include "parallel.h"
#include "run_command.h"
#include "target_sweep.h"
#include "thread_count.h"

namespace qsim::tool {

namespace {

constexpr const char *kProgram = "Quillet_sweep";

int usageError(const std::string &message) {
    log::error(message + "\nRun 'qsim sweep --help' for usage.");
    return 2;
}

// Reads a whole text as one 32-bit number: "0x3f800000" loses its prefix and is read in base 16 as
// 1065353216. A bare "0x" is too short to lose the prefix, so it is read as decimal, stops at the
// x and is rejected.
std::optional<std::uint32_t> parseBits(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops at the first character that does not fit, so the end is checked as well:
    // "12z" parses as 12 but leaves the z. A number above 32 bits, such as 4294967296, sets ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The sweep program's command line for the target, or the usage error why there is none.
std::optional<std::string> targetCommand(const TargetSweepOptions &opts,
                                         std::vector<std::string> &command) {
    const std::vector<std::string> dirs = searchDirs(opts.pluginDir);
    if (opts.target == "host") {
        auto program = findFile(kProgram, dirs);
        if (!program) return std::string("--target host: no ") + kProgram + " in " + joined(dirs);
        command = {*program};
        return std::nullopt;
    }
    // An unknown name and a known target without a sweep program get different messages; only
    // "host" fills in the command.
    if (!xil::findTarget(opts.target))
        return "--target: unknown target '" + log::shown(opts.target) +
               "' (known: " + xil::targetNames() + ")";
    return "--target " + opts.target +
           ": the on-target sweep program is built for host only so far (--count runs the "
           "inputs through the application on any PIL target)";
}

}  // namespace

std::optional<std::string> parseSweepRange(const std::string &text, std::uint32_t &first,
                                           std::uint32_t &last) {
    const std::size_t colon = text.find(':');
    const std::string shown = "--range '" + log::shown(text) + "'";
    if (colon == std::string::npos)
        return shown + ": needs FIRST:LAST (bit patterns, e.g. 0x3f800000:0x3f80ffff)";
    auto a = parseBits(std::string_view(text).substr(0, colon));
    // Everything after the first colon belongs to LAST, so "1:2:3" fails because "2:3" is not a
    // number.
    auto b = parseBits(std::string_view(text).substr(colon + 1));
    if (!a || !b)
        return shown +
               ": FIRST and LAST are bit patterns from 0 to 0xffffffff (hexadecimal with 0x, or "
               "decimal)";
    if (*a > *b) return shown + ": FIRST is above LAST";
    // The outputs are written only once every check has passed, so a rejected range leaves the
    // caller's values alone. Equal ends are allowed and name a single pattern.
    first = *a;
    last = *b;
    return std::nullopt;
}

int targetSweepCommand(const TargetSweepOptions &opts) {
    if (auto e = checkThreadCount(opts.threads)) return usageError(*e);
    TargetSweepSetup setup;
    setup.target = opts.target;
    if (opts.range) {
        if (auto e = parseSweepRange(*opts.range, setup.first, setup.last)) return usageError(*e);
    }
    if (auto e = targetCommand(opts, setup.command)) return usageError(*e);
    setup.processes = opts.threads ? opts.threads : analysis::defaultThreadCount();
    setup.stopRequested = [] { return interruptRequested(); };
    const TargetSweepResult result = runTargetSweep(setup);
    // An interrupted sweep returns before the report, so partial counts are not printed as a
    // result.
    if (interruptRequested()) return interruptedStatus("the sweep");
    printTargetSweepReport(stdout, setup, result, opts.nanPolicy == "any");
    if (!result.complete) {
        log::error(result.error);
        return 1;
    }
    // The NaN policy excuses only NaN-only differences: 0 value and 4 NaN-only differences give
    // status 0 under "any" and 1 otherwise, while a single value difference gives 1 under either.
    const bool accepted = result.value == 0 && (result.nanOnly == 0 || opts.nanPolicy == "any");
    return accepted ? 0 : 1;
}

}  // namespace qsim::tool
