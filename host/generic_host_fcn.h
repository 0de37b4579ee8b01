/* The generic host function (SsHostEntries.genericFcn) of one block: records every call
 * (operation, integer argument, data), answers by default so that the plug-ins register and
 * run, and can be scripted by tests.
 *
 * Default answers: 1 for every operation, plus
 *   327  fills the data type id of {const char *name; int32_t *id} (SS_SINGLE unless scripted)
 *   132  fills a new data type id (>= 100) into the int32 pointed to
 *    95  fills a run-marker pointer        96  fills a task id (int32, 0 unless scripted)
 *    64  records the data-map pointer     72  records the symbol list {model, list, count}
 *    75  records the model-name list      268 records the diagnostic XML text
 *   299  records the version text
 * An operation that needs data answers 0 when the data pointer is null. */
#ifndef QSIM_HOST_GENERIC_HOST_FCN_H
#define QSIM_HOST_GENERIC_HOST_FCN_H

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api.h"
#include "data_types.h"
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

    // One entry of the symbol list handed over by operation 72 (32 bytes each).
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
    void setDataTypeIdAnswer(int32_t id) { dataTypeIdAnswer_ = id; }  // what 327 fills
    void setTaskIdAnswer(int32_t id) { taskIdAnswer_ = id; }          // what 96 fills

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
