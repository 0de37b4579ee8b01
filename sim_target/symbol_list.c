/* The symbol list names the 25 global functions and data of the target's model code (by the
 * link names of model_names.h), the model's own name, the twelve model-reference interface
 * functions and the model's two files. */
#include "symbol_list.h"

#include <assert.h>
#include <stddef.h>

#include "model_names.h"

/* Holds the constant table of symbols reported for the model code, and a fixed diagnostic text.
   GLOBAL entries take their text from the renaming macros of model_names.h, while INTERFACE
   entries carry literal names. The assertions pin the entry layout at compile time, so reordering
   or resizing a field of SymbolEntry in a way that moves these offsets stops the build. */
static_assert(sizeof(SymbolEntry) == 32, "SymbolEntry must be 32 bytes");
static_assert(offsetof(SymbolEntry, text) == 0, "text at byte 0");
static_assert(offsetof(SymbolEntry, kind) == 8, "kind at byte 8");
static_assert(offsetof(SymbolEntry, index) == 16, "index at byte 16");
static_assert(offsetof(SymbolEntry, reserved) == 20, "reserved at byte 20");
/* With owner starting at 24 and the entry ending at 32, an 8-byte pointer fills the rest without
   padding. */
static_assert(offsetof(SymbolEntry, owner) == 24, "owner at byte 24");

/* The text of a link name: LINK_NAME(custom_output_fcn) is "ihc9aek1mbn". */
#define LINK_NAME_TEXT(name) #name
/* The second macro level is needed because # does not expand its argument.
   LINK_NAME_TEXT(custom_output_fcn) used directly would give "custom_output_fcn"; passing through
   here replaces the name first. */
#define LINK_NAME(name) LINK_NAME_TEXT(name)

static const char kModel[] = "Quillet";

#define GLOBAL(name) \
    { LINK_NAME(name), SYMBOL_KIND_GLOBAL, -1, 0, kModel }
/* Takes a ready string because model_names.h does not rename the mr_Quillet_ functions. */
#define INTERFACE(text) \
    { text, SYMBOL_KIND_INTERFACE, -1, 0, kModel }

/* The initialiser has 40 entries: 19 globals, the model itself, 6 more globals, 12 interface
   functions and 2 files. SYMBOL_LIST_LENGTH must change with them, since a larger value would
   append zeroed entries with null text. The model's own entry is the one with index 0 instead of
   -1, and it has no owner. */
const SymbolEntry symbolList[SYMBOL_LIST_LENGTH] = {
    {LINK_NAME(Quillet_output), SYMBOL_KIND_FIRST_GLOBAL, -1, 0, kModel},
    GLOBAL(custom_block_outputs),
    GLOBAL(custom_output_fcn),
    GLOBAL(initModelInstance),
    GLOBAL(fillInstanceDataMap),
    GLOBAL(fillSystemLists),
    GLOBAL(getStaticDataMap),
    GLOBAL(globalTaskIds),
    GLOBAL(initNonFinite),
    GLOBAL(buildInfDouble),
    GLOBAL(buildMinusInfDouble),
    GLOBAL(buildNaNDouble),
    GLOBAL(buildInfSingle),
    GLOBAL(buildMinusInfSingle),
    GLOBAL(buildNaNSingle),
    GLOBAL(isInfDouble),
    GLOBAL(isInfSingle),
    GLOBAL(isNaNDouble),
    GLOBAL(isNaNSingle),
    {kModel, SYMBOL_KIND_GLOBAL, 0, 0, NULL},
    GLOBAL(infDouble),
    GLOBAL(minusInfDouble),
    GLOBAL(nanDouble),
    GLOBAL(infSingle),
    GLOBAL(minusInfSingle),
    GLOBAL(nanSingle),
    INTERFACE("mr_Quillet_GetSimStateDisallowedBlocks"),
    INTERFACE("mr_Quillet_extractBitFieldFromCellArrayWithOffset"),
    INTERFACE("mr_Quillet_cacheBitFieldToCellArrayWithOffset"),
    INTERFACE("mr_Quillet_restoreDataFromMxArrayWithOffset"),
    INTERFACE("mr_Quillet_cacheDataToMxArrayWithOffset"),
    INTERFACE("mr_Quillet_extractBitFieldFromMxArray"),
    INTERFACE("mr_Quillet_cacheBitFieldToMxArray"),
    INTERFACE("mr_Quillet_restoreDataFromMxArray"),
    INTERFACE("mr_Quillet_cacheDataAsMxArray"),
    INTERFACE("mr_Quillet_RegisterSimStateChecksum"),
    INTERFACE("mr_Quillet_SetDWork"),
    INTERFACE("mr_Quillet_GetDWork"),
    {"Quillet.h", SYMBOL_KIND_FILE, -1, 0, NULL},
    {"Quillet.c", SYMBOL_KIND_FILE, -1, 0, kModel},
};

/* Arguments, each base64 of its UTF-16LE text with one terminating NUL:
 *   "Quillet/Block Builder", "<__iiSS__></__iiSS__>", "<__iterBlk__></__iterBlk__>". */
const char multiInstanceDiagnostic[] =
    "<diag_root>"
    "<diag id=\"Simulator:blocks:UserSFcnBlockDoesNotSupportMultiExecInstances\">"
    "<arguments>"
    "<arg type=\"encoded\">UQB1AGkAbABsAGUAdAAvAEIAbABvAGMAawAgAEIAdQBpAGwAZABlAHIAAAA=</arg>"
    "<arg type=\"encoded\">PABfAF8AaQBpAFMAUwBfAF8APgA8AC8AXwBfAGkAaQBTAFMAXwBfAD4AAAA=</arg>"
    "<arg type=\"encoded\">"
    "PABfAF8AaQB0AGUAcgBCAGwAawBfAF8APgA8AC8AXwBfAGkAdABlAHIAQgBsAGsAXwBfAD4AAAA=</arg>"
    "</arguments>"
    "</diag>\n"
    "</diag_root>";
