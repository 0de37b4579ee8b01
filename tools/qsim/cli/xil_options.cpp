/* qsim's SIL options. */
#include "xil_options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <map>
#include <string>

namespace qsim::tool {
namespace {

// Refuses what is not a number of seconds within the XIL timeout's range; the value reaches the
// configuration as it was written, not rounded.
CLI::Validator timeoutValidator() {
    // CLI11 takes an empty string from the function as acceptance and other text as the error
    // message.
    return CLI::Validator(
        [](std::string &text) -> std::string {
            const std::string range = ": use a number of seconds " + xil::timeoutRange();
            char *end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            // The whole text must be consumed: for "5s" strtod stops at the 's', so *end is not
            // the terminator and the value is refused. "inf" and "nan" do parse, which leaves them
            // to the range check.
            if (text.empty() || end == text.c_str() || *end != '\0')
                return "'" + text + "' is not a number" + range;
            if (!xil::timeoutInRange(seconds)) return text + " is out of range" + range;
            return std::string();
        },
        "SECONDS", "XilTimeout");
}

}  // namespace

// The options keep references to config, so it must outlive the parsing of the command line.
// Defaults have to be in config before this call, since the help text takes them from it here.
void addXilOptions(CLI::App &command, xil::XilConfig &config, XilOptionSet extra) {
    const std::map<std::string, xil::Protocol> protocols = {
        {xil::protocolName(xil::Protocol::Tcp), xil::Protocol::Tcp},
        {xil::protocolName(xil::Protocol::Udp), xil::Protocol::Udp},
        {xil::protocolName(xil::Protocol::UdpLossDetection), xil::Protocol::UdpLossDetection}};
    // The IsMember list must agree with the names protocolName gives: a name that passes the check
    // but is not a key of the map would make at() throw. The default string is for display, and
    // config.protocol keeps its value when the option is absent.
    command
        .add_option_function<std::string>(
            "--protocol",
            [&config, protocols](const std::string &name) { config.protocol = protocols.at(name); },
            "SIL transport: tcp, udp or udp-loss-detection")
        ->check(CLI::IsMember({"tcp", "udp", "udp-loss-detection"}))
        ->default_str(xil::protocolName(config.protocol));
    command
        .add_option(
            "--xil-timeout", config.timeoutSeconds,
            "SIL: seconds any wait for the XIL application may take, " + xil::timeoutRange())
        ->check(timeoutValidator())
        ->capture_default_str();
    command
        .add_option("--target-files-dir", config.targetFilesDir,
                    "SIL: folder that takes the files the XIL application writes on the host "
                    "(default: a fresh folder target-files-* beneath the output's folder, made "
                    "when the first file is written)")
        ->check(CLI::ExistingDirectory);
    // An option that is not asked for is not registered at all, and its field in config stays as
    // the caller set it.
    if (extra.verbose)
        command.add_flag("--xil-verbose", config.verbose, "SIL: transport trace lines on");
    if (extra.pilVersion)
        command.add_option("--pil-version", config.pilVersion,
                           "SIL: the in-the-loop release the host reports");
}

}  // namespace qsim::tool
