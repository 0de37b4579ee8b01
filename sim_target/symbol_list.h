/* The model's symbol list and the prepared multi-instance diagnostic that Quillet_msf hands to
 * the simulator at registration. */
#ifndef QUILLET_MSF_SYMBOL_LIST_H
#define QUILLET_MSF_SYMBOL_LIST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Symbol kinds used in the list. */
enum {
    SYMBOL_KIND_FILE = 13,
    SYMBOL_KIND_FIRST_GLOBAL = 16,
    SYMBOL_KIND_GLOBAL = 17,
    SYMBOL_KIND_INTERFACE = 20
};

/* One symbol of the model code. The simulator reads the list by address, so the layout is
 * fixed at 32 bytes per entry. */
typedef struct {
    const char *text;  /* bytes 0-7: the symbol's text */
    uint64_t kind;     /* bytes 8-15: SYMBOL_KIND_* */
    int32_t index;     /* bytes 16-19: 0 for the model's own name, -1 otherwise */
    int32_t reserved;  /* bytes 20-23: 0 */
    const char *owner; /* bytes 24-31: owning model's name, or null */
} SymbolEntry;

#define SYMBOL_LIST_LENGTH 40

extern const SymbolEntry symbolList[SYMBOL_LIST_LENGTH];

/* The diagnostic the simulator shows when the block would run in several execution instances:
 * an XML text whose three arguments are base64 of their UTF-16LE text with one NUL. */
extern const char multiInstanceDiagnostic[];

#ifdef __cplusplus
}
#endif

#endif
