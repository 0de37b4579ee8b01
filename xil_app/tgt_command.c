/*
 * Runs the host's commands through a table-driven state machine, one command per turn. A turn
 * reads the command code, then, as the code's table row directs, its arguments and input data,
 * runs a handler and appends output data. The command's code, arguments and state are kept in
 * static variables shared by these steps, so the code is not reentrant. A handler's failure is
 * answered with a status item and the machine goes on, while a transport failure or a forbidden
 * code clears tgtRunningFlag.
 */
#include "tgt_command.h"

#include <stddef.h>

#include "Quillet.h"
#include "tgt_diag.h"
#include "tgt_lifecycle.h"
#include "tgt_report.h"
#include "tgt_rx.h"
#include "tgt_tx.h"
#include "xil_protocol.h"

/* Next state after the work of each state, per command code: transitions[code][state]. */
static const int8_t transitions[CMD_CODE_MAX + 1][TGT_STATE_FINISH] = {
    [CMD_START] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                   [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_EXECUTE,
                   [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
                   [TGT_STATE_INPUT_DATA] = TGT_STATE_PROTOCOL_ERROR,
                   [TGT_STATE_EXECUTE] = TGT_STATE_FINISH,
                   [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [CMD_INITIALIZE] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                        [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_INPUT_DATA,
                        [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
                        [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
                        [TGT_STATE_EXECUTE] = TGT_STATE_OUTPUT_DATA,
                        [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [CMD_SYSTEM_INITIALIZE] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                               [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_INPUT_DATA,
                               [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
                               [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
                               [TGT_STATE_EXECUTE] = TGT_STATE_OUTPUT_DATA,
                               [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [CMD_STEP] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                  [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_SECOND_ARGUMENT,
                  [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_INPUT_DATA,
                  [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
                  [TGT_STATE_EXECUTE] = TGT_STATE_OUTPUT_DATA,
                  [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [CMD_TERMINATE] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                       [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_INPUT_DATA,
                       [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
                       [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
                       [TGT_STATE_EXECUTE] = TGT_STATE_OUTPUT_DATA,
                       [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [5] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
           [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_SECOND_ARGUMENT,
           [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_INPUT_DATA,
           [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
           [TGT_STATE_EXECUTE] = TGT_STATE_OUTPUT_DATA,
           [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [6] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
           [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_SECOND_ARGUMENT,
           [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_INPUT_DATA,
           [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
           [TGT_STATE_EXECUTE] = TGT_STATE_OUTPUT_DATA,
           [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [CMD_READ_OUTPUTS] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                          [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_OUTPUT_DATA,
                          [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
                          [TGT_STATE_INPUT_DATA] = TGT_STATE_PROTOCOL_ERROR,
                          [TGT_STATE_EXECUTE] = TGT_STATE_OUTPUT_DATA,
                          [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [CMD_PARAMETERS] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                        [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_INPUT_DATA,
                        [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
                        [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
                        [TGT_STATE_EXECUTE] = TGT_STATE_FINISH,
                        [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [CMD_ACKNOWLEDGE] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                         [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_SECOND_ARGUMENT,
                         [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_INPUT_DATA,
                         [TGT_STATE_INPUT_DATA] = TGT_STATE_FINISH,
                         [TGT_STATE_EXECUTE] = TGT_STATE_PROTOCOL_ERROR,
                         [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [CMD_SHUTDOWN] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
                      [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
                      [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
                      [TGT_STATE_INPUT_DATA] = TGT_STATE_PROTOCOL_ERROR,
                      [TGT_STATE_EXECUTE] = TGT_STATE_PROTOCOL_ERROR,
                      [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [11] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
            [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_SECOND_ARGUMENT,
            [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_INPUT_DATA,
            [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
            [TGT_STATE_EXECUTE] = TGT_STATE_FINISH,
            [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
    [12] = {[TGT_STATE_AWAIT_COMMAND] = TGT_STATE_FIRST_ARGUMENT,
            [TGT_STATE_FIRST_ARGUMENT] = TGT_STATE_INPUT_DATA,
            [TGT_STATE_SECOND_ARGUMENT] = TGT_STATE_PROTOCOL_ERROR,
            [TGT_STATE_INPUT_DATA] = TGT_STATE_EXECUTE,
            [TGT_STATE_EXECUTE] = TGT_STATE_OUTPUT_DATA,
            [TGT_STATE_OUTPUT_DATA] = TGT_STATE_FINISH},
};

static int32_t state;           /* 0..6 */
/* Used as an index into transitions and handlers, so it must pass the range check in tgtNextState
   before the handler table is read. */
static int32_t commandCode;     /* code of the command in progress */
static uint32_t firstArgument;  /* read in state 1 */
/* Not cleared between commands: a code whose row skips state 2 still sees the value of an earlier
   command, so use it just for codes that read it. */
static uint32_t secondArgument; /* read in state 2 */

/* The step command's input u and output y, both moved as raw bytes. */
static const DataAddressEntry inputList[] = {{sizeof u, &u}, {0, NULL}};
/* The entry with count 0 ends the list; the loops that walk it test the count, not the address. */
static const DataAddressEntry outputList[] = {{sizeof y, &y}, {0, NULL}};

/* The order of the checks matters. The state is tested first because FINISH and negative values
   have no column in the table. OUTPUT_DATA leads to FINISH whatever the code is, even one out of
   range. For CMD_INITIALIZE, FIRST_ARGUMENT gives INPUT_DATA, so the second argument is skipped. */
int32_t tgtNextState(int32_t current, int32_t code) {
    if (current < TGT_STATE_AWAIT_COMMAND || current >= TGT_STATE_FINISH) {
        return TGT_STATE_PROTOCOL_ERROR;
    }
    if (current == TGT_STATE_OUTPUT_DATA) {
        return TGT_STATE_FINISH;
    }
    if (code < 0 || code > CMD_CODE_MAX) {
        return TGT_STATE_PROTOCOL_ERROR;
    }
    return transitions[code][current];
}

/* NULL means there is nothing to move, which both callers treat as success. A list exists just for
   CMD_STEP with first argument 0. */
static DataAddressList stepDataList(uint32_t first, int32_t code, const DataAddressEntry *list) {
    return first == 0 && code == CMD_STEP ? list : NULL;
}

DataAddressList tgtInputDataList(uint32_t first, int32_t code, uint32_t second) {
    (void)second;
    return stepDataList(first, code, inputList);
}

DataAddressList tgtOutputDataList(uint32_t first, int32_t code, uint32_t second) {
    (void)second;
    return stepDataList(first, code, outputList);
}

/* Ends the response as well as appending to it, so nothing more can be added to the same response
   afterwards. Returns 1 if either part fails. */
int32_t tgtSendStatus(uint8_t status) {
    const uint8_t item[] = {RESP_STATUS, status};
    if (tgtTxAppend(item, sizeof item) != 0 || tgtEndResponse() != 0) {
        return 1;
    }
    return 0;
}

void tgtCommandReset(void) {
    state = TGT_STATE_AWAIT_COMMAND;
    commandCode = 0;
    firstArgument = 0;
    secondArgument = 0;
}

/* After a fatal error this can still show where the turn stopped, because fatal() leaves the state
   alone. */
int32_t tgtCommandState(void) { return state; }

/* ---- Handlers of state 4 ---- */

typedef enum { HANDLER_OK, HANDLER_FAILED, HANDLER_FATAL } HandlerResult;

/* CMD_START goes from this state straight to FINISH, so its whole answer must be appended here. It
   has no HANDLER_FAILED result, which is why its failure status in the table is a mere 0. */
static HandlerResult handleStart(void) {
    if (tgtReportDataTypes() != 0) {
        tgtDiag("sending the data-type report failed");
        return HANDLER_FATAL;
    }
    const uint8_t typeSize[] = {RESP_TYPE_SIZE, TYPE_ID_SINGLE, (uint8_t)sizeof(float)};
    return tgtTxAppend(typeSize, sizeof typeSize) == 0 ? HANDLER_OK : HANDLER_FATAL;
}

/* Serves as the whole handler for codes that have no work of their own here but still check their
   argument. */
static HandlerResult requireFirstArgumentZero(void) {
    return firstArgument == 0 ? HANDLER_OK : HANDLER_FAILED;
}

/* The model is initialized whatever the first argument is; the argument decides only which result
   is reported. */
static HandlerResult handleInitialize(void) {
    Quillet_initialize();
    return requireFirstArgumentZero();
}

/* The input u was filled in state 3 by readInputData, and y is sent in state 5 by
   appendOutputData. If the arguments are refused, the model does not run and no output data
   follows, since execute() ends the turn. */
static HandlerResult handleStep(void) {
    if (firstArgument != 0 || secondArgument != 1) {
        return HANDLER_FAILED;
    }
    Quillet_output(&u, &y);
    return HANDLER_OK;
}

/* Codes 5 and 6 still have their arguments read by the state machine, so the host gets a status
   for them and the connection stays in step. */
static HandlerResult alwaysFail(void) { return HANDLER_FAILED; }

typedef struct {
    HandlerResult (*run)(void); /* null: the code never reaches state 4 */
    uint8_t failureStatus;      /* status item sent when run fails */
} CommandHandler;

/* Codes left out here get a null run. A new code needs a row in transitions too, and if that row
   leads to EXECUTE without a handler here, execute() treats it as fatal. */
static const CommandHandler handlers[CMD_CODE_MAX + 1] = {
    [CMD_START] = {handleStart, 0},
    [CMD_INITIALIZE] = {handleInitialize, STATUS_INITIALIZE_FAILED},
    [CMD_SYSTEM_INITIALIZE] = {requireFirstArgumentZero, STATUS_SYSTEM_INITIALIZE_FAILED},
    [CMD_STEP] = {handleStep, STATUS_STEP_FAILED},
    [CMD_TERMINATE] = {requireFirstArgumentZero, STATUS_TERMINATE_FAILED},
    [5] = {alwaysFail, STATUS_CODE_5_FAILED},
    [6] = {alwaysFail, STATUS_CODE_6_FAILED},
    [CMD_PARAMETERS] = {requireFirstArgumentZero, STATUS_PARAMETERS_FAILED},
    [11] = {requireFirstArgumentZero, STATUS_CODE_11_FAILED},
    [12] = {requireFirstArgumentZero, STATUS_CODE_12_FAILED},
};

/* ---- One turn ---- */

static void fatal(void) { tgtRunningFlag = 0; }

/* The turn's steps below answer 0 when the machine may go on, non-zero when the turn ends
 * here (the failure already handled), as every function of the application answers. */

/* Moves to the next state; a code not allowed here is fatal. */
static int advance(void) {
    /* The state changes only once the move is known to be allowed, so the message names the state
       in which the code was refused. An unknown code read from the host is caught here, on the
       first move. */
    int32_t next = tgtNextState(state, commandCode);
    if (next == TGT_STATE_PROTOCOL_ERROR) {
        tgtDiag("command code %d is not allowed in state %d", (int)commandCode, (int)state);
        fatal();
        return 1;
    }
    state = next;
    return 0;
}

/* Reads n command bytes. A read that has to wait for the host's next message
 * first sends the responses still waiting: the host may need them before it
 * sends more. */
static int32_t readCommandBytes(uint8_t *dest, uint32_t n) {
    /* For a 4-byte argument with 2 bytes unread, the waiting responses go out first; with 4 or
       more unread they stay gathered. Note that tgtTxSendWaiting reports failure as 0, unlike the
       functions here that answer 0 for success. */
    if (tgtRxUnread() < n && !tgtTxSendWaiting()) {
        return 1;
    }
    return tgtRxRead(dest, n);
}

/* The argument is written only after all four bytes have come, so a failed read leaves the old
   value. */
static int readArgument(uint32_t *argument) {
    uint8_t bytes[4];
    if (readCommandBytes(bytes, sizeof bytes) != 0) {
        fatal();
        return 1;
    }
    *argument = xilGetU32(bytes);
    return 0;
}

/* Codes without input data also pass through this state and read nothing. The bytes go directly
   into the listed variables, so a failed read may leave earlier entries already overwritten. */
static int readInputData(void) {
    DataAddressList list = tgtInputDataList(firstArgument, commandCode, secondArgument);
    for (; list != NULL && list->count != 0; ++list) {
        if (readCommandBytes(list->address, list->count) != 0) {
            fatal();
            return 1;
        }
    }
    return 0;
}

/* Without a list not even the type byte is sent. With one, a single type byte precedes the data of
   all entries: an 8-byte y would add 9 bytes to the response. */
static int appendOutputData(void) {
    DataAddressList list = tgtOutputDataList(firstArgument, commandCode, secondArgument);
    if (list == NULL) {
        return 0;
    }
    const uint8_t itemType = RESP_OUTPUT_DATA;
    if (tgtTxAppend(&itemType, 1) != 0) {
        fatal();
        return 1;
    }
    for (; list->count != 0; ++list) {
        if (tgtTxAppend(list->address, list->count) != 0) {
            fatal();
            return 1;
        }
    }
    return 0;
}

/* Runs the handler of state 4. On a failure the status goes to the host and
 * the machine awaits the next command: the failed step is not run again. */
static int execute(void) {
    /* The index is in range because state 4 is reached only through advance(), which refuses codes
       outside the tables. */
    const CommandHandler *handler = &handlers[commandCode];
    HandlerResult result = handler->run != NULL ? handler->run() : HANDLER_FATAL;
    if (result == HANDLER_OK) {
        return 0;
    }
    if (result == HANDLER_FAILED) {
        /* Set before the status is sent, so the next turn starts with a new command code. */
        state = TGT_STATE_AWAIT_COMMAND;
        if (tgtSendStatus(handler->failureStatus) != 0) {
            fatal();
        }
        /* Non-zero even when the status was delivered: otherwise the caller would run advance(),
           which from AWAIT_COMMAND would move to FIRST_ARGUMENT and take the next command's bytes
           as an argument. */
        return 1;
    }
    fatal();
    return 1;
}

/* The states are tested in order by separate ifs rather than a switch, so one call carries a
   command from its code to its end. This works because the allowed moves in the table all go
   forward. CMD_INITIALIZE, for example, passes states 0, 1, 3, 4, 5 and 6 and then returns to 0.
   Keep the blocks in state order, or a command would stop midway. */
void tgtCommandStep(void) {
    if (state == TGT_STATE_AWAIT_COMMAND) {
        uint8_t code;
        if (readCommandBytes(&code, 1) != 0) {
            fatal();
            return;
        }
        commandCode = code;
        /* Handled before advance(), because the table would send this code on to read a first
           argument. The state stays at AWAIT_COMMAND. */
        if (commandCode == CMD_SHUTDOWN) {
            tgtShutdownRequestedFlag = 1;
            if (tgtSendStatus(STATUS_SHUTDOWN) != 0) {
                fatal();
            }
            return;
        }
        /* Acknowledge belongs to a nested exchange, which this application
         * never opens; at the top level it would leave the machine stuck in
         * state 6 without a response. */
        if (commandCode == CMD_ACKNOWLEDGE) {
            tgtDiag("command code %d is not allowed outside a nested exchange", (int)commandCode);
            fatal();
            return;
        }
        if (advance() != 0) {
            return;
        }
    }
    if (state == TGT_STATE_FIRST_ARGUMENT) {
        if (readArgument(&firstArgument) != 0 || advance() != 0) {
            return;
        }
    }
    if (state == TGT_STATE_SECOND_ARGUMENT) {
        if (readArgument(&secondArgument) != 0 || advance() != 0) {
            return;
        }
    }
    if (state == TGT_STATE_INPUT_DATA) {
        if (readInputData() != 0 || advance() != 0) {
            return;
        }
    }
    if (state == TGT_STATE_EXECUTE) {
        /* A handler's ordinary failure also ends the turn here, with its response already ended by
           tgtSendStatus. */
        if (execute() != 0 || advance() != 0) {
            return;
        }
    }
    if (state == TGT_STATE_OUTPUT_DATA) {
        if (appendOutputData() != 0 || advance() != 0) {
            return;
        }
    }
    if (state != TGT_STATE_FINISH) {
        return;
    }
    /* While the host's message holds more commands, their responses are
     * gathered and leave together. */
    int32_t ended = tgtRxUnread() > 0 ? tgtEndResponseDeferred() : tgtEndResponse();
    if (ended != 0) {
        fatal();
        return;
    }
    /* Reached only when the response was ended without error; on failure the state stays at
       FINISH. */
    state = TGT_STATE_AWAIT_COMMAND;
}
