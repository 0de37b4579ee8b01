// Readable messages for the error ids the SIL block and the XIL host services raise. Each
// message says what happened and what to do; an unknown id renders generically with its values.
#ifndef QUILLET_HOST_XIL_MESSAGE_CATALOG_H
#define QUILLET_HOST_XIL_MESSAGE_CATALOG_H

#include <string>
#include <string_view>
#include <vector>

#include "host/xil/xil_error.h"

namespace qsim::xil {

// Ids raised by the XIL host services themselves.
namespace ids {
inline constexpr const char *kCommsTimeout = "XIL:comms:Timeout";
inline constexpr const char *kCommsApplicationExited = "XIL:comms:ApplicationExited";
inline constexpr const char *kCommsTransportError = "XIL:comms:TransportError";
inline constexpr const char *kCommsOpenFailed = "XIL:comms:OpenFailed";
inline constexpr const char *kCommsMalformedMessage = "XIL:comms:MalformedMessage";
inline constexpr const char *kCommsUnexpectedMessageType = "XIL:comms:UnexpectedMessageType";
inline constexpr const char *kCommsResponseTooLarge = "XIL:comms:ResponseTooLarge";
inline constexpr const char *kCommsOutOfMemory = "XIL:comms:OutOfMemory";
inline constexpr const char *kCommsFailedBefore = "XIL:comms:FailedBefore";
inline constexpr const char *kCommsClosed = "XIL:comms:Closed";
inline constexpr const char *kCommsBadArgument = "XIL:comms:BadArgument";
inline constexpr const char *kCommsUnexpectedBytes = "XIL:comms:UnexpectedBytes";
inline constexpr const char *kAssumptionMissing = "XIL:assumptions:ReportMissing";
inline constexpr const char *kAssumptionMismatch = "XIL:assumptions:Mismatch";
inline constexpr const char *kAssumptionMalformed = "XIL:assumptions:MalformedReport";
inline constexpr const char *kRtIOStreamLoadFailed = "XIL:rtiostream:LoadFailed";
inline constexpr const char *kRtIOStreamMissingSymbol = "XIL:rtiostream:MissingSymbol";
inline constexpr const char *kUtilsBadErrorCall = "XIL:utils:BadErrorCall";
inline constexpr const char *kUtilsHostFunctionFailed = "XIL:utils:HostFunctionFailed";
inline constexpr const char *kHookBadArguments = "XIL:hooks:BadArguments";
inline constexpr const char *kHookStartFailed = "XIL:hooks:ApplicationStartFailed";
inline constexpr const char *kHookExitedEarly = "XIL:hooks:ApplicationExitedEarly";
inline constexpr const char *kHookPortTimeout = "XIL:hooks:PortTimeout";
inline constexpr const char *kHookAlreadyStarted = "XIL:hooks:AlreadyStarted";
inline constexpr const char *kHookNotStarted = "XIL:hooks:NotStarted";
inline constexpr const char *kStopAbnormalExit = "XIL:hooks:ApplicationAbnormalExit";
inline constexpr const char *kStopKilled = "XIL:hooks:ApplicationKilled";
inline constexpr const char *kStopNotShutDown = "XIL:hooks:ApplicationNotShutDown";
inline constexpr const char *kStopHookMissed = "XIL:hooks:StopHookNotCalled";
inline constexpr const char *kTargetFileRefused = "XIL:hooks:TargetFileRefused";
inline constexpr const char *kTargetFolderUnusable = "XIL:hooks:TargetFolderUnusable";
}  // namespace ids

// The text of one message id with its values.
std::string renderMessage(std::string_view id, const std::vector<MessageValue> &values);
inline std::string renderMessage(const XilError &error) {
    return renderMessage(error.id, error.values);
}

// A value as it appears in a message: numbers in their shortest exact form (8, 0.001),
// strings as they are.
std::string formatValue(const MessageValue &value);

}  // namespace qsim::xil

#endif  // QUILLET_HOST_XIL_MESSAGE_CATALOG_H
