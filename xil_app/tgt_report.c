#include "tgt_report.h"

#include <stddef.h>
#include <string.h>

#include "tgt_tx.h"
#include "xil_protocol.h"

/* The application's configuration flag and the value the model was
 * generated for; 1 tells the host that no further sections follow. */
#define CONFIG_FLAG_ACTUAL 1
#define CONFIG_FLAG_EXPECTED 1

static uint8_t assumpStorage[ASSUMP_BUFFER_SIZE];

static uint8_t *assumpBuffer;   /* assumpStorage once bound, else null */
static uint16_t assumpCount;    /* payload bytes held, 0..ASSUMP_PAYLOAD_MAX */
static uint8_t *assumpWritePos; /* where the next payload byte goes */

int32_t tgtAssumpBufferReset(void) {
    assumpBuffer = assumpStorage;
    assumpCount = 0;
    assumpWritePos = assumpBuffer + MSG_HEADER_SIZE;
    return 0;
}

void tgtAssumpBufferRelease(void) {
    assumpBuffer = NULL;
    assumpWritePos = NULL;
    assumpCount = 0;
}

int32_t tgtAssumpBufferAppend(const uint8_t *data, uint32_t n) {
    if (assumpBuffer == NULL || n > (uint32_t)(ASSUMP_PAYLOAD_MAX - assumpCount)) {
        return 2;
    }
    memcpy(assumpWritePos, data, n);
    assumpWritePos += n;
    assumpCount = (uint16_t)(assumpCount + n);
    return 0;
}

int32_t tgtAssumpBufferFlush(void) {
    if (!tgtMsgSend(assumpBuffer, MSG_TYPE_ASSUMPTIONS, assumpCount)) {
        return 2;
    }
    return tgtAssumpBufferReset() == 0 ? 0 : 2;
}

uint16_t tgtAssumpBufferCount(void) { return assumpCount; }

int32_t tgtReportDataTypes(void) {
    const uint8_t actual = CONFIG_FLAG_ACTUAL;
    const uint8_t expected = CONFIG_FLAG_EXPECTED;
    const uint8_t status = expected != 0 ? ITEM_STATUS_MATCH : ITEM_STATUS_DIFFER;
    const uint8_t detail = expected != 0 ? ITEM_DETAIL_MATCH : ITEM_DETAIL_DIFFER;

    const uint8_t leading[] = {REPORT_LEADING_BYTE};
    if (tgtAssumpBufferAppend(leading, sizeof leading) != 0 || tgtAssumpBufferFlush() != 0) {
        return 2;
    }

    const uint8_t section[] = {REPORT_SECTION_ID, REPORT_SECTION_FLAGS, actual};
    if (tgtAssumpBufferAppend(section, sizeof section) != 0) {
        return 2;
    }
    if (actual != 0) {
        const uint8_t item[] = {CONFIG_FLAG_ITEM_ID, status, detail, actual, expected};
        if (tgtAssumpBufferAppend(item, sizeof item) != 0) {
            return 2;
        }
    }
    if (tgtAssumpBufferFlush() != 0) {
        return 2;
    }
    /* The configuration flag is set: no further sections. */
    return 0;
}
