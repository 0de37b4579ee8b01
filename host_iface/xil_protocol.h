/* The XIL message protocol between the SIL block (with the host's XIL services) and the XIL
 * application: message types, response flags and items, command codes, status codes, buffer
 * sizes, the data-type report's bytes, and the encoding of the commands the host sends.
 * Header-only and C-compatible, so that both sides compile the same contract without linking
 * each other. */
#ifndef QUILLET_HOST_IFACE_XIL_PROTOCOL_H
#define QUILLET_HOST_IFACE_XIL_PROTOCOL_H

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

/* Every message: type byte, 32-bit little-endian payload length, payload. */
#define MSG_HEADER_SIZE 5

/* Message types. */
#define MSG_TYPE_APP 1         /* commands to the application; its responses: flag, then items */
#define MSG_TYPE_ASSUMPTIONS 3 /* data-type report */

/* Response flag, the first payload byte of a MSG_TYPE_APP message from the application. */
#define RESP_PARTIAL 0          /* buffer full; the response goes on */
#define RESP_MESSAGE_COMPLETE 1 /* accepted by the host, never sent by the application */
#define RESP_COMPLETE 2         /* the response to the command is complete */

/* Response item types. */
#define RESP_STATUS 0      /* status byte */
#define RESP_OUTPUT_DATA 1 /* raw bytes of the model's outputs */
#define RESP_PRINTF 2      /* error byte, uint16 length, text */
#define RESP_FOPEN 3       /* uint16 file id, uint16 length, path */
#define RESP_FPRINTF 4     /* error byte, uint16 file id, uint16 length, text */
#define RESP_SIGNAL 5      /* signal code byte */
#define RESP_TYPE_SIZE 6   /* type id byte, size byte */

/* Signal codes of the RESP_SIGNAL item. */
#define SIGNAL_CODE_FPE 0
#define SIGNAL_CODE_ILL 1
#define SIGNAL_CODE_ABRT 2
#define SIGNAL_CODE_SEGV 3
#define SIGNAL_CODE_OTHER 4

/* Type ids of the RESP_TYPE_SIZE item. */
#define TYPE_ID_DOUBLE 0
#define TYPE_ID_SINGLE 1

/* Command codes (first byte of each command in the host's command stream); the host sends
 * 0, 1, 2, 3, 4, 8 and 10. */
#define CMD_START 0
#define CMD_INITIALIZE 1
#define CMD_SYSTEM_INITIALIZE 2
#define CMD_STEP 3
#define CMD_TERMINATE 4
#define CMD_READ_OUTPUTS 7
#define CMD_PARAMETERS 8
#define CMD_ACKNOWLEDGE 9
#define CMD_SHUTDOWN 10
#define CMD_CODE_MAX 12

/* Status values of RESP_STATUS items: 0, or the failure status of the command's handler. */
#define STATUS_OK 0
#define STATUS_PARAMETERS_FAILED 3
#define STATUS_INITIALIZE_FAILED 4
#define STATUS_SYSTEM_INITIALIZE_FAILED 5
#define STATUS_STEP_FAILED 6
#define STATUS_CODE_11_FAILED 7
#define STATUS_TERMINATE_FAILED 8 /* also answers CMD_SHUTDOWN */
#define STATUS_CODE_5_FAILED 9
#define STATUS_CODE_6_FAILED 10
#define STATUS_CODE_12_FAILED 11
#define STATUS_SHUTDOWN 8

/* The application's transmit and receive buffers; a message the host sends holds at most this
 * many payload bytes. */
#define XIL_BUFFER_SIZE 50000
/* Response data bytes per message: the transmit buffer less the header and the flag byte. */
#define XIL_RESPONSE_DATA_MAX (XIL_BUFFER_SIZE - MSG_HEADER_SIZE - 1)

/* The data-type report: a one-byte lead message, then one section message. */
#define ASSUMP_BUFFER_SIZE 32 /* header, then at most 27 payload bytes */
#define ASSUMP_PAYLOAD_MAX (ASSUMP_BUFFER_SIZE - MSG_HEADER_SIZE)
#define REPORT_LEADING_BYTE 1
#define REPORT_SECTION_ID 4
#define REPORT_SECTION_FLAGS 0
#define REPORT_SECTION_HEADER_SIZE 3 /* section id, section flags, configuration flag */
/* Items of a section: id, status, detail, actual value, expected value. */
#define REPORT_ITEM_SIZE 5
#define CONFIG_FLAG_ITEM_ID 1
#define ITEM_STATUS_DIFFER 1
#define ITEM_STATUS_MATCH 2
#define ITEM_DETAIL_MATCH 0
#define ITEM_DETAIL_DIFFER 3

/* Sizes of the commands the host sends: code and first argument; the step command adds the
 * second argument and the four bytes of u; the shutdown command is its code alone. */
#define CMD_SHORT_SIZE 5
#define CMD_STEP_SIZE 13
#define CMD_SHUTDOWN_SIZE 1
/* The answer to a step: RESP_OUTPUT_DATA and the four bytes of y. */
#define STEP_RESPONSE_SIZE 5

static inline void xilPutU16(uint8_t *dst, uint16_t value) {
    dst[0] = (uint8_t)value;
    dst[1] = (uint8_t)(value >> 8);
}

static inline uint16_t xilGetU16(const uint8_t *src) {
    return (uint16_t)(src[0] | (uint16_t)(src[1] << 8));
}

static inline void xilPutU32(uint8_t *dst, uint32_t value) {
    dst[0] = (uint8_t)value;
    dst[1] = (uint8_t)(value >> 8);
    dst[2] = (uint8_t)(value >> 16);
    dst[3] = (uint8_t)(value >> 24);
}

static inline uint32_t xilGetU32(const uint8_t *src) {
    return (uint32_t)src[0] | (uint32_t)src[1] << 8 | (uint32_t)src[2] << 16 |
           (uint32_t)src[3] << 24;
}

/* A command of CMD_SHORT_SIZE bytes: the code and the first argument 0. */
static inline void xilEncodeCommand(uint8_t *dst, uint8_t code) {
    dst[0] = code;
    xilPutU32(dst + 1, 0);
}

/* The step command (CMD_STEP_SIZE bytes): code 3, first argument 0, second argument 1, and
 * the four raw bytes of the input. */
static inline void xilEncodeStepCommand(uint8_t *dst, const void *input) {
    dst[0] = CMD_STEP;
    xilPutU32(dst + 1, 0);
    xilPutU32(dst + 5, 1);
    memcpy(dst + 9, input, 4);
}

/* Reads the CMD_STEP_SIZE bytes at src as a step command: its arguments and the four bytes of
 * the input. False, with nothing written, when the code is not CMD_STEP. */
static inline bool xilReadStepCommand(const uint8_t *src, uint32_t *firstArgument,
                                      uint32_t *secondArgument, void *input) {
    if (src[0] != CMD_STEP) return false;
    *firstArgument = xilGetU32(src + 1);
    *secondArgument = xilGetU32(src + 5);
    memcpy(input, src + 9, 4);
    return true;
}

#endif /* QUILLET_HOST_IFACE_XIL_PROTOCOL_H */
