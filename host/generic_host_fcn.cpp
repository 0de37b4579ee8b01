/* The generic host function: recording, default answers, scripting. */
#include "host/generic_host_fcn.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "generic_ops.h"
#include "host/hex_bytes.h"
#include "host/host_record.h"
#include "host/number_text.h"
#include "host/trace.h"

namespace qsim {
namespace {

// Answers the generic host calls of one block and records them. entry() finds the block's
// GenericHost through the SimStruct and hands over to invoke(), which describes the data, takes
// the answer from a script or from defaultAnswer(), describes filled-in data again and appends the
// Call. refuse(), answer() and script() share two tables keyed by operation, and each erases the
// operation from the other table, so at most one override is in force. Scripting and recordings
// are cleared separately.
std::string textOrNull(const char *p) { return p ? p : ""; }

// Runs before the answer, so it shows what the caller passed in. The bytes stay empty for null
// data, for text lists and for data of unknown layout.
void describe(GenericHost::Call &call, int intArg, void *data) {
    if (!data) {
        call.description = "null";
        return;
    }
    auto *bytes = static_cast<const uint8_t *>(data);
    const HostOperationInfo *info = hostOperationInfo(call.operation);
    // An operation without a table entry counts as HOST_DATA_OTHER, so only its pointer is printed
    // and nothing behind it is read.
    switch (info ? info->data : HOST_DATA_OTHER) {
        case HOST_DATA_DOUBLE: {
            double v;
            // Copied rather than read through a cast pointer, so the read does not depend on how
            // data is aligned.
            std::memcpy(&v, data, 8);
            call.bytes.assign(bytes, bytes + 8);
            call.description = numberText(v);
            break;
        }
        case HOST_DATA_INT32: {
            int32_t v;
            std::memcpy(&v, data, 4);
            call.bytes.assign(bytes, bytes + 4);
            call.description = std::to_string(v);
            break;
        }
        case HOST_DATA_INT32_ARRAY: {
            // intArg is the element count, and a count outside 1 to 1024 is taken as zero. With
            // intArg 3 and the values 1, 2, 3 this keeps 12 bytes and writes "[1, 2, 3]"; with
            // 2000 it keeps none and writes "[]".
            size_t n = intArg > 0 && intArg <= 1024 ? static_cast<size_t>(intArg) : 0;
            call.bytes.assign(bytes, bytes + 4 * n);
            std::string s = "[";
            for (size_t i = 0; i < n; ++i) {
                int32_t v;
                std::memcpy(&v, bytes + 4 * i, 4);
                s += (i ? ", " : "") + std::to_string(v);
            }
            call.description = s + "]";
            break;
        }
        case HOST_DATA_BYTES:
            call.bytes.assign(bytes, bytes + info->count);
            call.description = "bytes " + hexBytes({bytes, info->count});
            break;
        case HOST_DATA_TEXT: {
            const char *text = static_cast<const char *>(data);
            // The terminating null is kept too: "ab" gives three bytes.
            call.bytes.assign(bytes, bytes + std::strlen(text) + 1);
            call.description = trace::quoted(text);
            break;
        }
        case HOST_DATA_TEXT_LIST: {
            const char *const *list = static_cast<const char *const *>(data);
            // Only the first text is read here; for HOST_OP_MODEL_NAMES, describeAfter() replaces
            // the description with a list sized by intArg.
            call.description = "[" + trace::quoted(list[0]) + "]";
            break;
        }
        default: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%p", data);
            call.description = buf;
            break;
        }
    }
}

// Operations whose data is a record or an out-parameter: what it held after the answer.
void describeAfter(GenericHost::Call &call, int intArg, const void *data) {
    // Leaves the "null" that describe() wrote.
    if (!data) return;
    switch (call.operation) {
        case HOST_OP_DATA_TYPE_ID_BY_NAME: {
            const auto *q = static_cast<const SsDataTypeIdQuery *>(data);
            call.description =
                "{name=" + trace::quoted(q->name) +
                ", id=" + (q->dataTypeId ? std::to_string(*q->dataTypeId) : std::string("null")) +
                "}";
            break;
        }
        case HOST_OP_NEW_DATA_TYPE_ID:
        case HOST_OP_CONTEXT_TASK_ID: {
            int32_t v;
            std::memcpy(&v, data, 4);
            // The "&" marks a value read back through the pointer after the answer, such as
            // "&100".
            call.description = "&" + std::to_string(v);
            break;
        }
        case HOST_OP_SYMBOL_LIST: {
            const auto *r = static_cast<const HostSymbolListRecord *>(data);
            call.description = "{model=" + trace::quoted(r->modelName) +
                               ", count=" + std::to_string(r->count) + "}";
            break;
        }
        case HOST_OP_MODEL_NAMES: {
            const char *const *list = static_cast<const char *const *>(data);
            std::string s = "[";
            // intArg counts pairs of texts, and at most 16 texts are shown: 3 shows six, 10 shows
            // sixteen.
            for (int i = 0; i < 2 * intArg && i < 16; ++i)
                s += (i ? ", " : "") + trace::quoted(list[i]);
            call.description = s + "]";
            break;
        }
        default:
            break;
    }
}

}  // namespace

void GenericHost::refuse(int operation) {
    answers_.erase(operation);
    // An empty handler stands for a refusal: invoke() finds the entry, calls nothing and answers 0
    // without reaching defaultAnswer().
    scripted_[operation] = nullptr;
}

void GenericHost::answer(int operation, int value) {
    scripted_.erase(operation);
    answers_[operation] = value;
}

void GenericHost::script(int operation, Handler handler) {
    answers_.erase(operation);
    scripted_[operation] = std::move(handler);
}

void GenericHost::clearScript() {
    scripted_.clear();
    answers_.clear();
    // The ids filled in by default are part of the scripting, so they return to their initial
    // values too; the recordings stay.
    dataTypeIdAnswer_ = SS_SINGLE;
    taskIdAnswer_ = 0;
}

std::vector<GenericHost::Call> GenericHost::callsOf(int operation) const {
    std::vector<Call> out;
    for (const Call &c : calls_) {
        if (c.operation == operation) out.push_back(c);
    }
    return out;
}

size_t GenericHost::countOf(int operation) const {
    size_t n = 0;
    for (const Call &c : calls_) n += c.operation == operation;
    return n;
}

std::vector<int> GenericHost::operations() const {
    std::vector<int> ops;
    for (const Call &c : calls_) ops.push_back(c.operation);
    return ops;
}

void GenericHost::clearRecordings() {
    calls_.clear();
    versionText_.reset();
    diagnosticXml_.reset();
    dataMap_ = nullptr;
    symbolList_.reset();
    modelNames_.clear();
}

// Performs the side effect of an operation and proposes its answer, which invoke() may still
// replace with a value from answers_. The null checks come before any write.
int GenericHost::defaultAnswer(int operation, int intArg, void *data) {
    switch (operation) {
        case HOST_OP_DATA_TYPE_ID_BY_NAME: {
            if (!data) return 0;
            auto *query = static_cast<SsDataTypeIdQuery *>(data);
            if (!query->dataTypeId) return 0;
            *query->dataTypeId = dataTypeIdAnswer_;
            return 1;
        }
        case HOST_OP_NEW_DATA_TYPE_ID: {
            if (!data) return 0;
            // Each call takes a fresh id from types_, even when answer() has overridden the
            // result.
            int32_t id = types_.registerNew();
            std::memcpy(data, &id, sizeof id);
            return 1;
        }
        case HOST_OP_RUN_MARKER: {
            if (!data) return 0;
            // What is written is the address of runMarker_, not its content; runMarker() returns
            // the same address for comparison.
            void *marker = &runMarker_;
            std::memcpy(data, &marker, sizeof marker);
            return 1;
        }
        case HOST_OP_CONTEXT_TASK_ID: {
            if (!data) return 0;
            std::memcpy(data, &taskIdAnswer_, sizeof taskIdAnswer_);
            return 1;
        }
        case HOST_OP_INSTANCE_DATA_MAP:
            // Only the pointer is kept, null included, so what it points to must outlive any use
            // through dataMap().
            dataMap_ = data;
            return 1;
        case HOST_OP_SYMBOL_LIST: {
            if (!data) return 0;
            const auto *r = static_cast<const HostSymbolListRecord *>(data);
            SymbolList sl;
            sl.model = textOrNull(r->modelName);
            // The count is kept as handed over, even when it is outside 1 to 4096 and the entries
            // and raw bytes therefore stay empty.
            sl.count = r->count;
            if (r->symbols && r->count > 0 && r->count <= 4096) {
                const auto *raw = reinterpret_cast<const uint8_t *>(r->symbols);
                sl.raw.assign(raw, raw + sizeof(::SymbolEntry) * static_cast<size_t>(r->count));
                for (int32_t i = 0; i < r->count; ++i) {
                    const ::SymbolEntry &e = r->symbols[i];
                    SymbolEntry entry;
                    entry.kind = e.kind;
                    entry.index = e.index;
                    entry.reserved = e.reserved;
                    entry.text = textOrNull(e.text);
                    // A null owner stays nullopt and so differs from an empty one, whereas a null
                    // text becomes "".
                    if (e.owner) entry.owner = e.owner;
                    sl.entries.push_back(std::move(entry));
                }
            }
            symbolList_ = std::move(sl);
            return 1;
        }
        case HOST_OP_MODEL_NAMES: {  // intArg entries of two text pointers each
            if (!data) return 0;
            const char *const *list = static_cast<const char *const *>(data);
            modelNames_.clear();
            // Pairs are stored flat, so intArg 2 gives four texts; reading stops after 2048.
            for (int i = 0; i < 2 * intArg && i < 2048; ++i)
                modelNames_.push_back(textOrNull(list[i]));
            return 1;
        }
        case HOST_OP_MULTI_INSTANCE_DIAGNOSTIC:
            // Null data still answers 1 and leaves an earlier text in place.
            if (data) diagnosticXml_ = static_cast<const char *>(data);
            return 1;
        case HOST_OP_VERSION_TEXT:
            if (data) versionText_ = static_cast<const char *>(data);
            return 1;
        default:
            (void)intArg;
            return 1;
    }
}

int GenericHost::invoke(SimStruct *S, int operation, int intArg, void *data) {
    Call call;
    call.operation = operation;
    call.intArg = intArg;
    call.data = data;
    // Must come before the answer, which may overwrite the data.
    describe(call, intArg, data);
    int result;
    auto scripted = scripted_.find(operation);
    if (scripted != scripted_.end()) {
        result = scripted->second ? scripted->second(S, intArg, data) : 0;
    } else {
        result = defaultAnswer(operation, intArg, data);
        // Looked up after the default has run, so its side effect happens in any case:
        // answer(HOST_OP_NEW_DATA_TYPE_ID, 0) still fills in an id, but the caller gets 0.
        auto a = answers_.find(operation);
        if (a != answers_.end()) result = a->second;
    }
    call.answer = result;
    describeAfter(call, intArg, data);
    if (trace::enabled()) {
        const char *name = hostOperationName(operation);
        trace::line("generic(op=" + std::to_string(operation) + " " + (name ? name : "unknown") +
                    ", int=" + std::to_string(intArg) + ", data=" + call.description + ") -> " +
                    std::to_string(result));
    }
    // Appended last, so a handler that looks at calls() sees only finished calls. The trace line
    // above needs the description before it is moved away.
    calls_.push_back(std::move(call));
    return result;
}

int GenericHost::entry(SimStruct *S, int operation, int intArg, void *data) {
    HostRecord *record = hostRecord(S);
    // A SimStruct without a record or generic host answers 0, and nothing is recorded.
    if (!record || !record->generic) return 0;
    return record->generic->invoke(S, operation, intArg, data);
}

}  // namespace qsim
