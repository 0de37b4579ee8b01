/* Data-type report: the build configuration the application sends, in
 * MSG_TYPE_ASSUMPTIONS messages from a small buffer of its own, before it
 * answers the start command. */
#ifndef QUILLET_XIL_APP_TGT_REPORT_H
#define QUILLET_XIL_APP_TGT_REPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Binds the 32-byte report buffer, count 0. 0, or 1 if it cannot be bound. */
int32_t tgtAssumpBufferReset(void);

/* Appends n payload bytes. 0, or 2 if count + n would exceed
 * ASSUMP_PAYLOAD_MAX (nothing is copied then). */
int32_t tgtAssumpBufferAppend(const uint8_t *data, uint32_t n);

/* Sends the payload as one MSG_TYPE_ASSUMPTIONS message, then resets.
 * 0, or 2 if the send (the buffer keeps its contents) or the reset failed. */
int32_t tgtAssumpBufferFlush(void);

/* Unbinds the report buffer (it is static: nothing to free). */
void tgtAssumpBufferRelease(void);

/* Payload bytes held now. */
uint16_t tgtAssumpBufferCount(void);

/* Sends the report: a one-byte leading message, then the section with the
 * configuration flag, whose value 1 ends the report. 0, or 2 on failure. */
int32_t tgtReportDataTypes(void);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_XIL_APP_TGT_REPORT_H */
