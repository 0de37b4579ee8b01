/* The generic host function (SsHostEntries.genericFcn) of one block: records every call
 * (operation, integer argument, data), answers by default so that the plug-ins register and
 * run, and can be scripted by tests.
 *
 * Default answers (operations of generic_ops.h): 1 for every operation, plus
 *   HOST_OP_DATA_TYPE_ID_BY_NAME  fills the id of an SsDataTypeIdQuery (SS_SINGLE unless
 *                                 scripted)
 *   HOST_OP_NEW_DATA_TYPE_ID      fills a new data type id (>= 100) into the int32 pointed to
 *   HOST_OP_RUN_MARKER            fills a run-marker pointer
 *   HOST_OP_CONTEXT_TASK_ID       fills a task id (int32, 0 unless scripted)
 *   HOST_OP_INSTANCE_DATA_MAP     records the data-map pointer
 *   HOST_OP_SYMBOL_LIST           records the symbol list (HostSymbolListRecord)
 *   HOST_OP_MODEL_NAMES           records the model-name list
 *   HOST_OP_MULTI_INSTANCE_DIAGNOSTIC, HOST_OP_VERSION_TEXT  record their text
 * An operation that needs data answers 0 when the data pointer is null. */
#ifndef QUILLET_HOST_GENERIC_HOST_FCN_H
#define QUILLET_HOST_GENERIC_HOST_FCN_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/api.h"
#include "host/data_types.h"
#include "simstruct.h"

namespace qsim {

class QSIM_API GenericHost {
public:
    using Handler = std::function<int(SimStruct *S, int intArg, void *data)>;

    struct Call {
        int operation = 0;
        int intArg = 0;
        const void *data = nullptr;
        std::string description;     // the data as the operation reads it, e.g. "1.0"
        std::vector<uint8_t> bytes;  // a copy of the data where its size is known
        int answer = 0;
    };

    // One entry of the symbol list handed over by HOST_OP_SYMBOL_LIST.
    struct SymbolEntry {
        std::string text;
        uint64_t kind = 0;                 // bytes 8-15
        int32_t index = 0;                 // bytes 16-19
        int32_t reserved = 0;              // bytes 20-23
        std::optional<std::string> owner;  // bytes 24-31; nullopt for a null pointer
    };
    struct SymbolList {
        std::string model;
        int32_t count = 0;
        std::vector<SymbolEntry> entries;
        std::vector<uint8_t> raw;  // count * 32 bytes as handed over
    };

    explicit GenericHost(DataTypes &types) : types_(types) {}

    // ---- Scripting (tests). ----
    void refuse(int operation);                   // answer 0, no side effect
    void answer(int operation, int value);        // default side effect, then this answer
    void script(int operation, Handler handler);  // full control of the operation
    void clearScript();
    // The ids HOST_OP_DATA_TYPE_ID_BY_NAME and HOST_OP_CONTEXT_TASK_ID fill in.
    void setDataTypeIdAnswer(int32_t id) { dataTypeIdAnswer_ = id; }
    void setTaskIdAnswer(int32_t id) { taskIdAnswer_ = id; }

    // ---- Recordings. ----
    const std::vector<Call> &calls() const { return calls_; }
    std::vector<Call> callsOf(int operation) const;
    size_t countOf(int operation) const;
    std::vector<int> operations() const;  // operation numbers in call order
    const std::optional<std::string> &versionText() const { return versionText_; }
    const std::optional<std::string> &diagnosticXml() const { return diagnosticXml_; }
    const void *dataMap() const { return dataMap_; }
    const std::optional<SymbolList> &symbolList() const { return symbolList_; }
    const std::vector<std::string> &modelNames() const { return modelNames_; }
    void *runMarker() { return &runMarker_; }
    void clearRecordings();

    // The call itself (the entry forwards here).
    int invoke(SimStruct *S, int operation, int intArg, void *data);
    // The function installed as SsHostEntries.genericFcn: finds the block's GenericHost.
    static int entry(SimStruct *S, int operation, int intArg, void *data);

private:
    int defaultAnswer(int operation, int intArg, void *data);

    DataTypes &types_;
    std::map<int, Handler> scripted_;
    std::map<int, int> answers_;
    int32_t dataTypeIdAnswer_ = SS_SINGLE;
    int32_t taskIdAnswer_ = 0;
    std::vector<Call> calls_;
    std::optional<std::string> versionText_;
    std::optional<std::string> diagnosticXml_;
    const void *dataMap_ = nullptr;
    std::optional<SymbolList> symbolList_;
    std::vector<std::string> modelNames_;
    uint64_t runMarker_ = 0;
};

}  // namespace qsim

#endif
