/* The one reader of the items in a response payload of the XIL application, for the SIL block
 * and for the host's batched step path. Each call reads one item: its type byte and its fixed
 * fields, and for a text item its text, all checked against the payload's end before a byte
 * is read. Header-only and C-compatible. */
#ifndef QUILLET_HOST_IFACE_XIL_RESPONSE_ITEMS_H
#define QUILLET_HOST_IFACE_XIL_RESPONSE_ITEMS_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "xil_protocol.h"

/* Bytes after the type byte before an item's text (or its data). */
#define RESP_STATUS_FIELDS 1      /* status */
#define RESP_OUTPUT_DATA_FIELDS 4 /* the four bytes of y */
#define RESP_PRINTF_FIELDS 3      /* error, uint16 length */
#define RESP_FOPEN_FIELDS 4       /* uint16 file id, uint16 length */
#define RESP_FPRINTF_FIELDS 5     /* error, uint16 file id, uint16 length */
#define RESP_SIGNAL_FIELDS 1      /* signal code */
#define RESP_TYPE_SIZE_FIELDS 2   /* type id, size */

typedef enum {
    XIL_ITEM_READ,      /* the item was read; the cursor stands after it */
    XIL_ITEM_TRUNCATED, /* its fields or text run past the payload's end; nothing was read */
    XIL_ITEM_UNKNOWN    /* its type is none of the protocol's items; nothing was read */
} XilItemReadResult;

/* One item. Only the fields of its type are set; text points into the payload. */
typedef struct {
    uint8_t type;
    uint8_t status;      /* RESP_STATUS */
    uint8_t error;       /* RESP_PRINTF, RESP_FPRINTF: 0 when the target had no error */
    uint8_t signalCode;  /* RESP_SIGNAL: SIGNAL_CODE_* */
    uint8_t typeId;      /* RESP_TYPE_SIZE: TYPE_ID_* */
    uint8_t typeSize;    /* RESP_TYPE_SIZE: bytes of that type on the target */
    uint16_t fileId;     /* RESP_FOPEN, RESP_FPRINTF */
    uint16_t length;     /* bytes at text */
    const uint8_t *text; /* RESP_PRINTF, RESP_FPRINTF: text; RESP_FOPEN: path;
                            RESP_OUTPUT_DATA: the output's four bytes */
} XilResponseItem;

/* The item at *pos (end one past the payload's last byte). On XIL_ITEM_READ *pos stands after
 * it; otherwise *pos is left where it was and item->type names the type that failed. */
static inline XilItemReadResult xilReadResponseItem(const uint8_t **pos, const uint8_t *end,
                                                    XilResponseItem *item) {
    const uint8_t *p = *pos;
    memset(item, 0, sizeof *item);
    if (p >= end) return XIL_ITEM_TRUNCATED;
    item->type = *p++;
    const size_t left = (size_t)(end - p);
    size_t fields = 0;
    switch (item->type) {
        case RESP_STATUS:
            fields = RESP_STATUS_FIELDS;
            break;
        case RESP_OUTPUT_DATA:
            fields = RESP_OUTPUT_DATA_FIELDS;
            break;
        case RESP_PRINTF:
            fields = RESP_PRINTF_FIELDS;
            break;
        case RESP_FOPEN:
            fields = RESP_FOPEN_FIELDS;
            break;
        case RESP_FPRINTF:
            fields = RESP_FPRINTF_FIELDS;
            break;
        case RESP_SIGNAL:
            fields = RESP_SIGNAL_FIELDS;
            break;
        case RESP_TYPE_SIZE:
            fields = RESP_TYPE_SIZE_FIELDS;
            break;
        default:
            return XIL_ITEM_UNKNOWN;
    }
    if (left < fields) return XIL_ITEM_TRUNCATED;
    switch (item->type) {
        case RESP_STATUS:
            item->status = p[0];
            break;
        case RESP_OUTPUT_DATA:
            item->text = p;
            item->length = RESP_OUTPUT_DATA_FIELDS;
            break;
        case RESP_PRINTF:
            item->error = p[0];
            item->length = xilGetU16(p + 1);
            break;
        case RESP_FOPEN:
            item->fileId = xilGetU16(p);
            item->length = xilGetU16(p + 2);
            break;
        case RESP_FPRINTF:
            item->error = p[0];
            item->fileId = xilGetU16(p + 1);
            item->length = xilGetU16(p + 3);
            break;
        case RESP_SIGNAL:
            item->signalCode = p[0];
            break;
        default: /* RESP_TYPE_SIZE */
            item->typeId = p[0];
            item->typeSize = p[1];
            break;
    }
    size_t textSize = 0;
    if (item->type == RESP_PRINTF || item->type == RESP_FOPEN || item->type == RESP_FPRINTF) {
        textSize = item->length;
        if (left - fields < textSize) return XIL_ITEM_TRUNCATED;
        item->text = p + fields;
    }
    *pos = p + fields + textSize;
    return XIL_ITEM_READ;
}

/* A text item's text is usable when it is not empty and ends in NUL. */
static inline bool xilItemTextTerminated(const XilResponseItem *item) {
    return item->text != NULL && item->length >= 1 && item->text[item->length - 1] == '\0';
}

/* The name of a RESP_SIGNAL code. */
static inline const char *xilSignalName(uint8_t code) {
    switch (code) {
        case SIGNAL_CODE_FPE:
            return "SIGFPE";
        case SIGNAL_CODE_ILL:
            return "SIGILL";
        case SIGNAL_CODE_ABRT:
            return "SIGABRT";
        case SIGNAL_CODE_SEGV:
            return "SIGSEGV";
        default:
            return "Unknown Signal";
    }
}

#endif /* QUILLET_HOST_IFACE_XIL_RESPONSE_ITEMS_H */
