/* Constants of the XIL message protocol between the host and this
 * application: message types, response flags, response items, command codes
 * and the sizes of the application's buffers. */
#ifndef XIL_PROTOCOL_H
#define XIL_PROTOCOL_H

/* Every message: type byte, 32-bit little-endian payload length, payload. */
#define MSG_HEADER_SIZE 5

/* Message types sent by the application. */
#define MSG_TYPE_APP 1         /* command response: flag byte, then items */
#define MSG_TYPE_ASSUMPTIONS 3 /* data-type report */

/* Response flag, the first payload byte of a MSG_TYPE_APP message. */
#define RESP_PARTIAL 0          /* buffer full; the response goes on */
#define RESP_MESSAGE_COMPLETE 1 /* accepted by the host, never sent here */
#define RESP_COMPLETE 2         /* the response to the command is complete */

/* Response item types. */
#define RESP_STATUS 0      /* status byte */
#define RESP_OUTPUT_DATA 1 /* raw bytes of the model's outputs */
#define RESP_PRINTF 2
#define RESP_FOPEN 3
#define RESP_FPRINTF 4
#define RESP_SIGNAL 5    /* signal code byte */
#define RESP_TYPE_SIZE 6 /* type id byte, size byte */

/* Signal codes of the RESP_SIGNAL item. */
#define SIGNAL_CODE_FPE 0
#define SIGNAL_CODE_ILL 1
#define SIGNAL_CODE_ABRT 2
#define SIGNAL_CODE_SEGV 3
#define SIGNAL_CODE_OTHER 4

/* Type ids of the RESP_TYPE_SIZE item. */
#define TYPE_ID_DOUBLE 0
#define TYPE_ID_SINGLE 1

/* Command codes (first byte of each command in the host's command stream). */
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

/* Status values sent in RESP_STATUS items. */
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

/* Transmit buffer: header, flag byte, response data. */
#define TX_BUFFER_SIZE 50000
#define TX_PAYLOAD_MAX (TX_BUFFER_SIZE - MSG_HEADER_SIZE - 1) /* 49994 data bytes */

/* Receive buffer: the payload of host messages. */
#define RX_BUFFER_SIZE 50000

/* Data-type report buffer: header, then at most 27 payload bytes. */
#define ASSUMP_BUFFER_SIZE 32
#define ASSUMP_PAYLOAD_MAX (ASSUMP_BUFFER_SIZE - MSG_HEADER_SIZE)

#endif /* XIL_PROTOCOL_H */
