/* The structure check of version 5 MAT-files. Layout: a 128-byte header (text, subsystem
 * offset, version 0x0100, endian mark "IM"), then data elements, each an 8-byte tag (type,
 * byte count; or a small element with the count in the type's upper half and up to 4 bytes of
 * data in the tag) followed by its data padded to 8 bytes. A variable is a matrix element
 * (array flags, dimensions, name, then its class's parts) or a zlib-compressed element holding
 * one matrix element.
 *
 * The walk reads the elements from a byte source: the file's bytes, or the inflated stream of a
 * compressed element, inflated as the walk goes through a fixed window and never held whole.
 * Only the small header elements (flags, dimensions, names) are read; values are passed over.
 * So the check's memory stays bounded whatever a compressed element claims or inflates to. */
#include "mat_file_check.h"
#include "write_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace qsim::tool {
namespace {

enum : uint32_t {
    miINT8 = 1,
    miUINT8 = 2,
    miINT16 = 3,
    miUINT16 = 4,
    miINT32 = 5,
    miUINT32 = 6,
    miSINGLE = 7,
    miDOUBLE = 9,
    miINT64 = 12,
    miUINT64 = 13,
    miMATRIX = 14,
    miCOMPRESSED = 15,
    miUTF8 = 16,
    miUTF16 = 17,
    miUTF32 = 18,
};

enum : uint32_t {
    mxCELL = 1,
    mxSTRUCT = 2,
    mxOBJECT = 3,
    mxCHAR = 4,
    mxSPARSE = 5,
    mxDOUBLE = 6,
    mxUINT64 = 15,
};

constexpr int kMaxDepth = 16;
constexpr size_t kMaxFieldNameLength = 4096;
// The largest header element (dimensions, a name) the check reads.
constexpr size_t kMaxHeaderBytes = 1 << 16;
// zlib inflates at most 1032 bytes from one compressed byte: a compressed element that claims
// more than this many per byte cannot hold what it claims.
constexpr uint64_t kMaxInflateRatio = 1032;

// Bytes per value of a data element's type; 0 for a type that holds no plain values.
size_t valueSize(uint32_t type) {
    switch (type) {
        case miINT8:
        case miUINT8:
        case miUTF8:
            return 1;
        case miINT16:
        case miUINT16:
        case miUTF16:
            return 2;
        case miINT32:
        case miUINT32:
        case miSINGLE:
        case miUTF32:
            return 4;
        case miDOUBLE:
        case miINT64:
        case miUINT64:
            return 8;
        default:
            return 0;
    }
}

// Bytes for the walk, in order.
class Source {
public:
    virtual ~Source() = default;
    // The next n bytes into to (null: passed over); the reason when they are not there.
    virtual std::optional<std::string> take(uint8_t *to, size_t n) = 0;
};

class BufferSource final : public Source {
public:
    BufferSource(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    const uint8_t *here() const { return p_; }
    std::optional<std::string> take(uint8_t *to, size_t n) override {
        if (n > static_cast<size_t>(end_ - p_)) return std::string("the file ends early");
        if (to) std::memcpy(to, p_, n);
        p_ += n;
        return std::nullopt;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// The inflated content of a compressed element, through a window of 64 KiB.
class InflateSource final : public Source {
public:
    InflateSource(const uint8_t *data, size_t size) {
        ok_ = inflateInit(&z_) == Z_OK;
        z_.next_in = const_cast<Bytef *>(data);
        z_.avail_in = static_cast<uInt>(size);
    }
    ~InflateSource() override {
        if (ok_) inflateEnd(&z_);
    }
    InflateSource(const InflateSource &) = delete;
    InflateSource &operator=(const InflateSource &) = delete;

    std::optional<std::string> take(uint8_t *to, size_t n) override {
        while (n > 0) {
            if (at_ == filled_) {
                if (auto e = refill()) return e;
                if (filled_ == 0) return std::string("a compressed element is damaged or cut off");
            }
            const size_t part = std::min(n, filled_ - at_);
            if (to) {
                std::memcpy(to, window_.data() + at_, part);
                to += part;
            }
            at_ += part;
            n -= part;
        }
        return std::nullopt;
    }

    // Passes over what follows (at most limit bytes) to the end of the stream, which must be
    // whole.
    std::optional<std::string> finish(uint64_t limit) {
        uint64_t passed = 0;
        for (;;) {
            passed += filled_ - at_;
            at_ = filled_;
            if (passed > limit) return "inflates to more than " + std::to_string(limit) + " bytes";
            if (ended_) return std::nullopt;
            if (auto e = refill()) return e;
            if (filled_ == 0) return std::string("a compressed element is damaged or cut off");
        }
    }

private:
    std::optional<std::string> refill() {
        at_ = filled_ = 0;
        if (!ok_) return std::string("cannot start zlib");
        if (ended_) return std::nullopt;
        z_.next_out = window_.data();
        z_.avail_out = static_cast<uInt>(window_.size());
        while (z_.avail_out == window_.size()) {
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (status != Z_OK) return std::string("a compressed element is damaged or cut off");
        }
        filled_ = window_.size() - z_.avail_out;
        return std::nullopt;
    }

    z_stream z_{};
    bool ok_ = false;
    bool ended_ = false;
    std::vector<uint8_t> window_ = std::vector<uint8_t>(1 << 16);
    size_t at_ = 0, filled_ = 0;
};

struct Element {
    uint32_t type = 0;
    size_t bytes = 0;
    bool small = false;     // data in the tag
    uint8_t inTag[4] = {};  // a small element's data
};

// The elements of one level (the file, a matrix's parts) in a source; left: its bytes.
class Cursor {
public:
    Cursor(Source &source, uint64_t size, bool swap, bool inflated = false)
        : source_(source), left_(size), swap_(swap), inflated_(inflated) {}
    uint64_t left() const { return left_; }
    bool swapped() const { return swap_; }
    // The bytes come from a compressed element: every byte passed over costs inflating it.
    bool inflated() const { return inflated_; }

    uint32_t word(const uint8_t *at) const {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return swap_ ? __builtin_bswap32(v) : v;
    }

    // The next element's tag; its data follows, to be read, passed over or entered.
    std::optional<std::string> next(Element &e) {
        if (left_ < 8)
            return "a data element's tag is cut off (" + std::to_string(left_) + " bytes left)";
        uint8_t tag[8];
        if (auto why = source_.take(tag, 8)) return why;
        left_ -= 8;
        const uint32_t type = word(tag), count = word(tag + 4);
        e = Element{};
        if ((type >> 16) != 0) {
            e.type = type & 0xFFFF;
            e.bytes = type >> 16;
            e.small = true;
            if (e.bytes > 4) {
                return "a small data element claims " + std::to_string(e.bytes) +
                       " bytes (at most 4 fit)";
            }
            std::memcpy(e.inTag, tag + 4, 4);
            return std::nullopt;
        }
        e.type = type;
        e.bytes = count;
        if (e.bytes > left_) {
            return "a data element of type " + std::to_string(type) + " claims " +
                   std::to_string(e.bytes) + " bytes where " + std::to_string(left_) + " remain";
        }
        return std::nullopt;
    }

    // The element's data (at most kMaxHeaderBytes), then its padding passed over.
    std::optional<std::string> read(const Element &e, std::vector<uint8_t> &data,
                                    const char *what) {
        if (e.small) {
            data.assign(e.inTag, e.inTag + e.bytes);
            return std::nullopt;
        }
        if (e.bytes > kMaxHeaderBytes)
            return std::string(what) + " of " + std::to_string(e.bytes) + " bytes";
        data.resize(e.bytes);
        if (auto why = source_.take(data.data(), e.bytes)) return why;
        left_ -= e.bytes;
        return pad(e);
    }

    // Passes over the element's data and its padding (compressed elements have none).
    std::optional<std::string> pass(const Element &e, bool padded = true) {
        if (e.small) return std::nullopt;
        if (auto why = source_.take(nullptr, e.bytes)) return why;
        left_ -= e.bytes;
        return padded ? pad(e) : std::nullopt;
    }

    // A cursor over the element's data; leave() passes over what the walk did not read of it.
    Cursor enter(const Element &e) {
        return Cursor(source_, e.small ? 0 : e.bytes, swap_, inflated_);
    }
    std::optional<std::string> leave(const Element &e, const Cursor &inner, bool padded = true) {
        if (e.small) return std::nullopt;
        if (auto why = source_.take(nullptr, inner.left_)) return why;
        left_ -= e.bytes;
        return padded ? pad(e) : std::nullopt;
    }

private:
    // Elements are padded to 8 bytes; the last one of a file may lack its padding.
    std::optional<std::string> pad(const Element &e) {
        const uint64_t padding = std::min<uint64_t>((8 - e.bytes % 8) % 8, left_);
        if (auto why = source_.take(nullptr, padding)) return why;
        left_ -= padding;
        return std::nullopt;
    }

    Source &source_;
    uint64_t left_;
    bool swap_;
    bool inflated_;
};

// "variable 'NAME'" with the name as far as it is printable: the file's bytes go into a message.
std::string variableWhere(const std::string &nameBytes) {
    std::string text;
    for (size_t i = 0; i < nameBytes.size() && nameBytes[i] >= 0x20 && nameBytes[i] < 0x7F; ++i)
        text += nameBytes[i];
    return "variable '" + text + "'";
}

// Padding after the last part of an array or a compressed stream: at most this many bytes.
constexpr uint64_t kMaxPadding = 7;

std::optional<std::string> checkMatrix(Cursor &c, int depth, const std::string &where,
                                       std::string &shownWhere, std::string *nameOut);

// One matrix element, its data entered and left; name (if asked) gets a variable's name.
std::optional<std::string> checkMatrixElement(Cursor &c, const Element &matrix, int depth,
                                              const std::string &where, bool padded = true,
                                              std::string *name = nullptr) {
    // Four bytes in a tag hold no array flags; none at all is an empty array.
    if (matrix.small && matrix.bytes > 0) {
        return where + ": array flags: a data element's tag is cut off (" +
               std::to_string(matrix.bytes) + " bytes left)";
    }
    Cursor inner = c.enter(matrix);
    std::string named = where;
    if (auto e = checkMatrix(inner, depth, where, named, name)) return e;
    // In a compressed element, bytes past the array's parts would be inflated for nothing: what
    // an array may inflate to is what its dimensions need (and its header).
    if (inner.inflated() && inner.left() > kMaxPadding) {
        return named + ": the compressed array claims " + std::to_string(matrix.bytes) +
               " bytes, " + std::to_string(inner.left()) + " more than its dimensions need";
    }
    if (auto e = c.leave(matrix, inner, padded)) return where + ": " + *e;
    return std::nullopt;
}

// count matrix elements follow in c, each a variable of its own.
std::optional<std::string> checkChildren(Cursor &c, uint64_t count, int depth,
                                         const std::string &where) {
    if (count > c.left() / 8) {
        return where + " claims " + std::to_string(count) + " parts but only " +
               std::to_string(c.left()) + " bytes follow";
    }
    for (uint64_t i = 0; i < count; ++i) {
        Element child;
        if (auto e = c.next(child)) return where + ": " + *e;
        if (child.type != miMATRIX) {
            return where + ": part " + std::to_string(i + 1) + " is a data element of type " +
                   std::to_string(child.type) + ", not an array";
        }
        if (auto e = checkMatrixElement(c, child, depth + 1, where)) return e;
    }
    return std::nullopt;
}

// A real or imaginary part: values of a known type, exactly as many as the dimensions say.
std::optional<std::string> checkValues(Cursor &c, uint32_t cls, uint64_t count,
                                       const std::string &where) {
    if (c.left() == 0 && count == 0) return std::nullopt;
    Element e;
    if (auto why = c.next(e)) return where + ": " + *why;
    const size_t size = valueSize(e.type);
    if (size == 0) return where + ": values of unknown data type " + std::to_string(e.type);
    // UTF-8 text takes one to four bytes per character.
    const bool fits = cls == mxCHAR && e.type == miUTF8
                          ? e.bytes >= count && e.bytes / 4 <= count
                          : e.bytes % size == 0 && e.bytes / size == count;
    if (!fits) {
        return where + ": the dimensions give " + std::to_string(count) + " values but " +
               std::to_string(e.bytes) + " bytes of type " + std::to_string(e.type) + " follow";
    }
    if (auto why = c.pass(e)) return where + ": " + *why;
    return std::nullopt;
}

// shownWhere gets the variable's name for messages (at depth 0), name its bytes (if asked), up
// to the padding NULs after them.
std::optional<std::string> checkMatrix(Cursor &c, int depth, const std::string &outer,
                                       std::string &shownWhere, std::string *nameOut) {
    if (depth > kMaxDepth)
        return outer + ": arrays nested deeper than " + std::to_string(kMaxDepth);
    if (c.left() == 0) return std::nullopt;  // an empty array
    Element flags, dims, name;
    std::vector<uint8_t> flagBytes, dimBytes, nameBytes;
    if (auto e = c.next(flags)) return outer + ": array flags: " + *e;
    if (flags.type != miUINT32 || flags.bytes != 8) return outer + ": malformed array flags";
    if (auto e = c.read(flags, flagBytes, "array flags")) return outer + ": array flags: " + *e;
    const uint32_t flagWord = c.word(flagBytes.data());
    const uint32_t cls = flagWord & 0xFF;
    const bool complex = (flagWord & 0x0800) != 0;
    if (auto e = c.next(dims)) return outer + ": dimensions: " + *e;
    if (dims.type != miINT32 || dims.bytes % 4 != 0 || dims.bytes < 8) {
        return outer + ": malformed dimensions (" + std::to_string(dims.bytes) + " bytes)";
    }
    if (auto e = c.read(dims, dimBytes, "dimensions")) return outer + ": dimensions: " + *e;
    uint64_t count = 1;
    bool overflow = false;
    for (size_t i = 0; i < dims.bytes / 4; ++i) {
        const int32_t d = static_cast<int32_t>(c.word(dimBytes.data() + 4 * i));
        if (d < 0) return outer + ": dimension " + std::to_string(i + 1) + " is negative";
        if (__builtin_mul_overflow(count, static_cast<uint64_t>(d), &count)) overflow = true;
    }
    if (overflow) return outer + ": the dimensions multiply beyond any size";
    if (auto e = c.next(name)) return outer + ": name: " + *e;
    if (name.type != miINT8) return outer + ": malformed array name";
    if (auto e = c.read(name, nameBytes, "a name")) return outer + ": name: " + *e;
    std::string where = outer;
    if (depth == 0) {
        where = variableWhere(std::string(nameBytes.begin(), nameBytes.end()));
        shownWhere = where;
        if (nameOut) {
            nameOut->assign(nameBytes.begin(), nameBytes.end());
            while (!nameOut->empty() && nameOut->back() == '\0') nameOut->pop_back();
        }
    }
    if (cls == mxCHAR || (cls >= mxDOUBLE && cls <= mxUINT64)) {
        if (auto e = checkValues(c, cls, count, where)) return e;
        if (complex) return checkValues(c, cls, count, where + " (imaginary part)");
        return std::nullopt;
    }
    if (cls == mxCELL) return checkChildren(c, count, depth, where);
    if (cls == mxSTRUCT || cls == mxOBJECT) {
        if (cls == mxOBJECT) {
            Element className;
            if (auto e = c.next(className)) return where + ": class name: " + *e;
            if (auto e = c.pass(className)) return where + ": class name: " + *e;
        }
        Element length, names;
        std::vector<uint8_t> lengthBytes;
        if (auto e = c.next(length)) return where + ": field name length: " + *e;
        if (length.type != miINT32 || length.bytes != 4) {
            return where + ": malformed field name length";
        }
        if (auto e = c.read(length, lengthBytes, "field name length"))
            return where + ": field name length: " + *e;
        const uint32_t nameLength = c.word(lengthBytes.data());
        if (auto e = c.next(names)) return where + ": field names: " + *e;
        if (names.type != miINT8) return where + ": malformed field names";
        if (nameLength == 0 || nameLength > kMaxFieldNameLength) {
            if (names.bytes == 0) return std::nullopt;
            return where + ": field name length " + std::to_string(nameLength);
        }
        if (names.bytes % nameLength != 0) {
            return where + ": " + std::to_string(names.bytes) +
                   " bytes of field names are no whole number of " + std::to_string(nameLength) +
                   "-byte names";
        }
        if (auto e = c.pass(names)) return where + ": field names: " + *e;
        uint64_t parts = 0;
        if (__builtin_mul_overflow(count, static_cast<uint64_t>(names.bytes / nameLength),
                                   &parts)) {
            return where + ": the field and element counts multiply beyond any size";
        }
        return checkChildren(c, parts, depth, where);
    }
    if (cls == mxSPARSE) {
        // Row indices, column starts, values (and imaginary values): sized by their own tags.
        for (int i = 0; i < (complex ? 4 : 3); ++i) {
            Element part;
            if (auto e = c.next(part)) return where + ": sparse part: " + *e;
            if (valueSize(part.type) == 0) return where + ": sparse part of unknown type";
            if (auto e = c.pass(part)) return where + ": sparse part: " + *e;
        }
        return std::nullopt;
    }
    return where + ": arrays of class " + std::to_string(cls) + " are not read";
}

// A compressed element: the one matrix element it holds, walked as it inflates. What it may
// inflate to is bounded by its compressed size before anything is inflated beyond the tag.
std::optional<std::string> checkCompressed(const uint8_t *data, size_t bytes, bool swap,
                                           const std::string &where, std::string *name) {
    InflateSource inflated(data, bytes);
    const uint64_t limit = static_cast<uint64_t>(bytes) * kMaxInflateRatio + 64;
    // The stream's length is not known before its end: the claim is held against the limit.
    Cursor inner(inflated, std::numeric_limits<uint64_t>::max(), swap, true);
    Element matrix;
    if (auto why = inner.next(matrix)) return where + " (inflated): " + *why;
    if (matrix.type != miMATRIX) return where + ": the compressed element holds no array";
    if (matrix.bytes + 8 > limit) {
        return where + ": the compressed element claims an array of " +
               std::to_string(matrix.bytes) + " bytes, more than its " + std::to_string(bytes) +
               " compressed bytes can hold";
    }
    if (auto why = checkMatrixElement(inner, matrix, 0, where, false, name)) return why;
    // What follows the array in the stream is padding at most.
    if (auto why = inflated.finish(kMaxPadding)) {
        return (name ? variableWhere(*name) : where) + ": past its array, the compressed element " +
               *why + "; nothing but padding may follow an array there";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> checkMatBytes(const uint8_t *data, size_t size,
                                         std::vector<std::string> *names) {
    if (size < 128) {
        return "shorter (" + std::to_string(size) + " bytes) than a MAT-file's 128-byte header";
    }
    bool swap;
    if (data[126] == 'I' && data[127] == 'M') {
        swap = false;
    } else if (data[126] == 'M' && data[127] == 'I') {
        swap = true;
    } else {
        return std::string("no MAT-file endian mark in the header (not a version 5 MAT-file)");
    }
    uint16_t version;
    std::memcpy(&version, data + 124, sizeof version);
    if (swap) version = __builtin_bswap16(version);
    if (version != 0x0100) {
        return "MAT-file version " + std::to_string(version >> 8) +
               " in the header; only version 5 files (compressed or not) are read";
    }
    BufferSource file(data + 128, size - 128);
    Cursor c(file, size - 128, swap);
    int index = 0;
    while (c.left() > 0) {
        ++index;
        Element e;
        if (auto why = c.next(e)) return "data element " + std::to_string(index) + ": " + *why;
        const std::string where = "data element " + std::to_string(index);
        std::string name;
        if (e.type == miMATRIX) {
            if (auto why = checkMatrixElement(c, e, 0, where, true, &name)) return why;
            if (names) names->push_back(name);
        } else if (e.type == miCOMPRESSED && !e.small) {
            if (auto why = checkCompressed(file.here(), e.bytes, swap, where, &name)) return why;
            if (auto why = c.pass(e, false)) return where + ": " + *why;
            if (names) names->push_back(name);
        } else {
            return where + " has type " + std::to_string(e.type) + " where a variable belongs";
        }
    }
    return std::nullopt;
}

std::optional<std::string> checkMatFile(const std::string &path, size_t maxBytes,
                                        std::vector<std::string> *names) {
    auto opened = qsim::files::openForReading(path);  // never blocks on a FIFO
    if (!opened.ok()) return opened.error();
    const int fd = opened.value();
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return std::string("it is not a regular file");
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        close(fd);
        return "it is larger (" + std::to_string(st.st_size) + " bytes) than the " +
               std::to_string(maxBytes) + " bytes such a file is read up to";
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return std::string(std::strerror(error));
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return checkMatBytes(bytes.data(), got, names);
}

}  // namespace qsim::tool
