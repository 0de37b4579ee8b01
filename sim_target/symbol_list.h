/* The model's symbol list and the prepared multi-instance diagnostic that Quillet_msf hands to
 * the simulator at registration. */
#ifndef QUILLET_SIM_TARGET_SYMBOL_LIST_H
#define QUILLET_SIM_TARGET_SYMBOL_LIST_H

#include <stdint.h>

#include "generic_ops.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SYMBOL_LIST_LENGTH 40

extern const SymbolEntry symbolList[SYMBOL_LIST_LENGTH];

/* The diagnostic the simulator shows when the block would run in several execution instances:
 * an XML text whose three arguments are base64 of their UTF-16LE text with one NUL. */
extern const char multiInstanceDiagnostic[];

#ifdef __cplusplus
}
#endif

#endif
