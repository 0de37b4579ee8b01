// Framing of the messages exchanged with the XIL application: a 5-byte header (type byte,
// payload length as uint32 little-endian) followed by the payload, in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qsim::xil {

inline constexpr std::size_t kHeaderSize = 5;

// Message types.
inline constexpr std::uint8_t kMsgTypeApp = 1;          // command stream / responses
inline constexpr std::uint8_t kMsgTypeAssumptions = 3;  // data-type report

// Response flag, the first payload byte of a type-1 message from the application.
inline constexpr std::uint8_t kRespPartial = 0;
inline constexpr std::uint8_t kRespMessageComplete = 1;
inline constexpr std::uint8_t kRespComplete = 2;

// Response item types.
inline constexpr std::uint8_t kItemStatus = 0;
inline constexpr std::uint8_t kItemOutputData = 1;
inline constexpr std::uint8_t kItemPrintf = 2;
inline constexpr std::uint8_t kItemFopen = 3;
inline constexpr std::uint8_t kItemFprintf = 4;
inline constexpr std::uint8_t kItemSignal = 5;
inline constexpr std::uint8_t kItemTypeSize = 6;

// Command codes the host sends.
inline constexpr std::uint8_t kCmdStart = 0;
inline constexpr std::uint8_t kCmdInitialize = 1;
inline constexpr std::uint8_t kCmdSystemInitialize = 2;
inline constexpr std::uint8_t kCmdStep = 3;
inline constexpr std::uint8_t kCmdTerminate = 4;
inline constexpr std::uint8_t kCmdParameters = 8;
inline constexpr std::uint8_t kCmdShutdown = 10;

// The application's message buffers hold 50000 bytes including the header.
inline constexpr std::size_t kApplicationBufferSize = 50000;

struct MessageHeader {
    std::uint8_t type;
    std::uint32_t length;
};

void writeHeader(std::uint8_t* dst, std::uint8_t type, std::uint32_t length);
MessageHeader readHeader(const std::uint8_t* src);

// Appends one whole message (header then payload) to out.
void appendMessage(std::vector<std::uint8_t>& out, std::uint8_t type,
                   std::span<const std::uint8_t> payload);

void putU32(std::uint8_t* dst, std::uint32_t value);
std::uint32_t getU32(const std::uint8_t* src);
std::uint16_t getU16(const std::uint8_t* src);

}  // namespace qsim::xil
