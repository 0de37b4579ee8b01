/* The generic host function: recording, default answers, scripting. */
#include "generic_host_fcn.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "host_record.h"
#include "trace.h"

namespace qsim {
namespace {

// How an operation's data is read, for the recording and the trace.
enum class DataKind { None, Double, Int32, Int32Array, Bytes, Text, TextList, Other };

struct OperationData {
    DataKind kind;
    size_t bytes;  // for Bytes: the size; for Int32Array: 0 = the integer argument's count
};

OperationData dataOf(int operation) {
    switch (operation) {
        case 69:
        case 70:
        case 71:
        case 91:
        case 136:
        case 137:
        case 138:
        case 139:
            return {DataKind::Double, 8};
        case 106:
        case 107:
            return {DataKind::Int32, 4};
        case 90:
            return {DataKind::Int32Array, 0};
        case 174:
            return {DataKind::Bytes, 8};
        case 142:
            return {DataKind::Bytes, 3};
        case 30:
        case 67:
        case 141:
        case 143:
        case 158:
        case 197:
        case 207:
        case 217:
        case 250:
            return {DataKind::Bytes, 1};
        case 42:
        case 68:
        case 268:
        case 294:
        case 299:
            return {DataKind::Text, 0};
        case 73:
        case 74:
            return {DataKind::TextList, 1};
        default:
            return {DataKind::Other, 0};
    }
}

std::string formatDouble(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string hexBytes(const uint8_t *p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", p[i]);
        s += buf;
    }
    return s;
}

std::string textOrNull(const char *p) { return p ? p : ""; }

void describe(GenericHost::Call &call, int intArg, void *data) {
    if (!data) {
        call.description = "null";
        return;
    }
    auto *bytes = static_cast<const uint8_t *>(data);
    OperationData od = dataOf(call.operation);
    switch (od.kind) {
        case DataKind::Double: {
            double v;
            std::memcpy(&v, data, 8);
            call.bytes.assign(bytes, bytes + 8);
            call.description = formatDouble(v);
            break;
        }
        case DataKind::Int32: {
            int32_t v;
            std::memcpy(&v, data, 4);
            call.bytes.assign(bytes, bytes + 4);
            call.description = std::to_string(v);
            break;
        }
        case DataKind::Int32Array: {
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
        case DataKind::Bytes:
            call.bytes.assign(bytes, bytes + od.bytes);
            call.description = "bytes " + hexBytes(bytes, od.bytes);
            break;
        case DataKind::Text: {
            const char *text = static_cast<const char *>(data);
            call.bytes.assign(bytes, bytes + std::strlen(text) + 1);
            call.description = trace::quoted(text);
            break;
        }
        case DataKind::TextList: {
            const char *const *list = static_cast<const char *const *>(data);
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
    if (!data) return;
    switch (call.operation) {
        case 327: {
            const auto *q = static_cast<const SsDataTypeIdQuery *>(data);
            call.description =
                "{name=" + trace::quoted(q->name) +
                ", id=" + (q->dataTypeId ? std::to_string(*q->dataTypeId) : std::string("null")) +
                "}";
            break;
        }
        case 132:
        case 96: {
            int32_t v;
            std::memcpy(&v, data, 4);
            call.description = "&" + std::to_string(v);
            break;
        }
        case 72: {
            struct Record {
                const char *model;
                const void *list;
                int32_t count;
            };
            const auto *r = static_cast<const Record *>(data);
            call.description =
                "{model=" + trace::quoted(r->model) + ", count=" + std::to_string(r->count) + "}";
            break;
        }
        case 75: {
            const char *const *list = static_cast<const char *const *>(data);
            std::string s = "[";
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

int GenericHost::defaultAnswer(int operation, int intArg, void *data) {
    switch (operation) {
        case 327: {  // data type id by name
            if (!data) return 0;
            auto *query = static_cast<SsDataTypeIdQuery *>(data);
            if (!query->dataTypeId) return 0;
            *query->dataTypeId = dataTypeIdAnswer_;
            return 1;
        }
        case 132: {  // a new data type
            if (!data) return 0;
            int32_t id = types_.registerNew();
            std::memcpy(data, &id, sizeof id);
            return 1;
        }
        case 95: {  // run marker
            if (!data) return 0;
            void *marker = &runMarker_;
            std::memcpy(data, &marker, sizeof marker);
            return 1;
        }
        case 96: {  // task id
            if (!data) return 0;
            std::memcpy(data, &taskIdAnswer_, sizeof taskIdAnswer_);
            return 1;
        }
        case 64:
            dataMap_ = data;
            return 1;
        case 72: {  // symbol list {const char *model; const void *list; int32 count}
            if (!data) return 0;
            struct Record {
                const char *model;
                const void *list;
                int32_t count;
            };
            const auto *r = static_cast<const Record *>(data);
            SymbolList sl;
            sl.model = textOrNull(r->model);
            sl.count = r->count;
            if (r->list && r->count > 0 && r->count <= 4096) {
                const auto *raw = static_cast<const uint8_t *>(r->list);
                sl.raw.assign(raw, raw + 32 * static_cast<size_t>(r->count));
                for (int32_t i = 0; i < r->count; ++i) {
                    const uint8_t *e = raw + 32 * static_cast<size_t>(i);
                    SymbolEntry entry;
                    const char *text;
                    const char *owner;
                    std::memcpy(&text, e, 8);
                    std::memcpy(&entry.kind, e + 8, 8);
                    std::memcpy(&entry.index, e + 16, 4);
                    std::memcpy(&entry.reserved, e + 20, 4);
                    std::memcpy(&owner, e + 24, 8);
                    entry.text = textOrNull(text);
                    if (owner) entry.owner = owner;
                    sl.entries.push_back(std::move(entry));
                }
            }
            symbolList_ = std::move(sl);
            return 1;
        }
        case 75: {  // model names: intArg entries of two text pointers each
            if (!data) return 0;
            const char *const *list = static_cast<const char *const *>(data);
            modelNames_.clear();
            for (int i = 0; i < 2 * intArg && i < 2048; ++i)
                modelNames_.push_back(textOrNull(list[i]));
            return 1;
        }
        case 268:
            if (data) diagnosticXml_ = static_cast<const char *>(data);
            return 1;
        case 299:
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
    describe(call, intArg, data);
    int result;
    auto scripted = scripted_.find(operation);
    if (scripted != scripted_.end()) {
        result = scripted->second ? scripted->second(S, intArg, data) : 0;
    } else {
        result = defaultAnswer(operation, intArg, data);
        auto a = answers_.find(operation);
        if (a != answers_.end()) result = a->second;
    }
    call.answer = result;
    describeAfter(call, intArg, data);
    if (trace::enabled()) {
        trace::line("generic(op=" + std::to_string(operation) + ", int=" + std::to_string(intArg) +
                    ", data=" + call.description + ") -> " + std::to_string(result));
    }
    calls_.push_back(std::move(call));
    return result;
}

int GenericHost::entry(SimStruct *S, int operation, int intArg, void *data) {
    HostRecord *record = hostRecord(S);
    if (!record || !record->generic) return 0;
    return record->generic->invoke(S, operation, intArg, data);
}

}  // namespace qsim
