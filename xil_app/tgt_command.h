/* The command machine: reads one command at a time from the host's command
 * stream, runs the model entry it names and ends its response. */
#ifndef QUILLET_XIL_APP_TGT_COMMAND_H
#define QUILLET_XIL_APP_TGT_COMMAND_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* States of the machine. */
#define TGT_STATE_AWAIT_COMMAND 0
#define TGT_STATE_FIRST_ARGUMENT 1
#define TGT_STATE_SECOND_ARGUMENT 2
#define TGT_STATE_INPUT_DATA 3
#define TGT_STATE_EXECUTE 4
#define TGT_STATE_OUTPUT_DATA 5
#define TGT_STATE_FINISH 6
/* What the transition function answers for a code not allowed in a state. */
#define TGT_STATE_PROTOCOL_ERROR (-1)

/* One entry of a data address list: count bytes at address. A list is an
 * array of entries ended by one with count 0. */
typedef struct {
    uint32_t count;
    void *address;
} DataAddressEntry;

typedef const DataAddressEntry *DataAddressList;

/* Back to state 0 with no command in progress. */
void tgtCommandReset(void);

/* One turn of the machine: normally one whole command from its first byte
 * to its response. Fatal conditions clear the running flag. */
void tgtCommandStep(void);

/* The transition function: the state after the work of state for command
 * code, or TGT_STATE_PROTOCOL_ERROR (-1) when the code is not allowed there. */
int32_t tgtNextState(int32_t state, int32_t code);

/* Appends the status item (RESP_STATUS, status) and ends the response.
 * 0, or 1 if the append or the send failed. */
int32_t tgtSendStatus(uint8_t status);

/* The model data a command reads or writes: a list, or null when the
 * command moves no data (first argument not 0, or not the step command). */
DataAddressList tgtInputDataList(uint32_t firstArgument, int32_t code, uint32_t secondArgument);
DataAddressList tgtOutputDataList(uint32_t firstArgument, int32_t code, uint32_t secondArgument);

/* Current state (0..6), for tests. */
int32_t tgtCommandState(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_XIL_APP_TGT_COMMAND_H */
