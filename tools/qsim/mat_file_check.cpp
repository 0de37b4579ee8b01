/* The structure check of version 5 MAT-files. Layout: a 128-byte header (text, subsystem
 * offset, version 0x0100, endian mark "IM"), then data elements, each an 8-byte tag (type,
 * byte count; or a small element with the count in the type's upper half and up to 4 bytes of
 * data in the tag) followed by its data padded to 8 bytes. A variable is a matrix element
 * (array flags, dimensions, name, then its class's parts) or a zlib-compressed element holding
 * one matrix element. */
#include "mat_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qsim::tool {
namespace {

// next() passes on a code that is not listed here; valueSize() then gives 0 for it, and a caller
// that wants one particular type compares against that.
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

// The class stands in the low byte of an array's flags word. checkMatrix() takes mxDOUBLE to
// mxUINT64, 6 to 15, as one range, so the classes between them need no names here.
enum : uint32_t {
    mxCELL = 1,
    mxSTRUCT = 2,
    mxOBJECT = 3,
    mxCHAR = 4,
    mxSPARSE = 5,
    mxDOUBLE = 6,
    mxUINT64 = 15,
};

// Bounds the recursion of checkMatrix(): the outermost array has depth 0, so depth 16 still passes
// and 17 is refused. Without it, a file of cells within cells could use up the stack.
constexpr int kMaxDepth = 16;
// The file's value is taken as unsigned, so a negative length lands above this bound too.
constexpr size_t kMaxFieldNameLength = 4096;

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

// One element as next() found it. data points into the buffer the cursor walks and owns nothing,
// so that buffer must outlive it; bytes counts the data alone, without tag or padding.
struct Element {
    uint32_t type = 0;
    size_t bytes = 0;
    const uint8_t *data = nullptr;
};

// Walks the elements of one byte range. p_ and left_ move together, so their sum stays the end of
// the range. A nested array gets its own cursor over its parent's data and thus cannot reach past
// the parent.
class Cursor {
public:
    Cursor(const uint8_t *data, size_t size, bool swap) : p_(data), left_(size), swap_(swap) {}
    size_t left() const { return left_; }
    bool swapped() const { return swap_; }

    // Goes through memcpy because the address need not be aligned; the caller must know that four
    // bytes are there.
    uint32_t word(const uint8_t *at) const {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return swap_ ? __builtin_bswap32(v) : v;
    }

    // The next element; its data and padding are passed over.
    std::optional<std::string> next(Element &e) {
        // Both words of the tag are read next, so fewer than 8 bytes must stop here; this also
        // keeps left_ - 8 below from wrapping around.
        if (left_ < 8)
            return "a data element's tag is cut off (" + std::to_string(left_) + " bytes left)";
        const uint32_t type = word(p_), count = word(p_ + 4);
        // A nonzero upper half marks a small element: 0x00040005 is type 5 with 4 bytes of data in
        // the tag's second word. It takes up just the 8 bytes of the tag, whatever its count.
        if ((type >> 16) != 0) {
            e.type = type & 0xFFFF;
            e.bytes = type >> 16;
            if (e.bytes > 4) {
                return "a small data element claims " + std::to_string(e.bytes) +
                       " bytes (at most 4 fit)";
            }
            e.data = p_ + 4;
            p_ += 8;
            left_ -= 8;
            return std::nullopt;
        }
        e.type = type;
        e.bytes = count;
        // With 40 bytes left, a count of 32 passes and 33 is refused.
        if (e.bytes > left_ - 8) {
            return "a data element of type " + std::to_string(type) + " claims " +
                   std::to_string(e.bytes) + " bytes where " + std::to_string(left_ - 8) +
                   " remain";
        }
        e.data = p_ + 8;
        // Elements are padded to 8 bytes, compressed ones not; the last one of a file may lack
        // its padding.
        size_t extent = 8 + (type == miCOMPRESSED ? e.bytes : (e.bytes + 7) & ~size_t(7));
        // A count of 13 is rounded up to 16, which makes an extent of 24. If only 21 bytes are
        // left, the data is whole and just the padding is missing; without this line left_ would
        // wrap around.
        if (extent > left_) extent = left_;
        p_ += extent;
        left_ -= extent;
        return std::nullopt;
    }

private:
    const uint8_t *p_;
    size_t left_;
    bool swap_;
};

// Declared ahead because checkChildren() and checkMatrix() call each other.
std::optional<std::string> checkMatrix(const Element &matrix, bool swap, int depth,
                                       const std::string &where);

// count matrix elements follow in c, each a variable of its own.
std::optional<std::string> checkChildren(Cursor &c, uint64_t count, int depth,
                                         const std::string &where) {
    // Each part needs at least its 8-byte tag, so 80 bytes hold no more than 10 parts. Refusing a
    // larger count first bounds the loop by the bytes really present.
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
        if (auto e = checkMatrix(child, c.swapped(), depth + 1, where)) return e;
    }
    return std::nullopt;
}

// A real or imaginary part: values of a known type, exactly as many as the dimensions say.
std::optional<std::string> checkValues(Cursor &c, uint32_t cls, uint64_t count,
                                       const std::string &where) {
    // An empty array may leave out its values element; with a count above 0, next() reports the
    // missing tag.
    if (c.left() == 0 && count == 0) return std::nullopt;
    Element e;
    if (auto why = c.next(e)) return where + ": " + *why;
    // The size follows the stored type, not the array's class: six values of a double array may
    // come as 48 bytes of miDOUBLE or as 6 bytes of miUINT8.
    const size_t size = valueSize(e.type);
    // This must come before the test below, which divides by size.
    if (size == 0) return where + ": values of unknown data type " + std::to_string(e.type);
    // UTF-8 text takes one to four bytes per character.
    const bool fits = cls == mxCHAR && e.type == miUTF8
                          ? e.bytes >= count && e.bytes / 4 <= count
                          : e.bytes % size == 0 && e.bytes / size == count;
    if (!fits) {
        return where + ": the dimensions give " + std::to_string(count) + " values but " +
               std::to_string(e.bytes) + " bytes of type " + std::to_string(e.type) + " follow";
    }
    return std::nullopt;
}

// Takes the parts in their fixed order through one cursor: flags, dimensions, name, then what the
// class calls for. The product of the dimensions becomes the count that checkValues() or
// checkChildren() holds against the bytes that follow. outer names the element in messages until a
// variable's own name is known.
std::optional<std::string> checkMatrix(const Element &matrix, bool swap, int depth,
                                       const std::string &outer) {
    if (depth > kMaxDepth)
        return outer + ": arrays nested deeper than " + std::to_string(kMaxDepth);
    if (matrix.bytes == 0) return std::nullopt;  // an empty array
    Cursor c(matrix.data, matrix.bytes, swap);
    Element flags, dims, name;
    if (auto e = c.next(flags)) return outer + ": array flags: " + *e;
    // Of the two words only the first is used: 0x0806, for example, is a complex array (bit
    // 0x0800) of class 6, mxDOUBLE.
    if (flags.type != miUINT32 || flags.bytes != 8) return outer + ": malformed array flags";
    const uint32_t flagWord = c.word(flags.data);
    const uint32_t cls = flagWord & 0xFF;
    const bool complex = (flagWord & 0x0800) != 0;
    if (auto e = c.next(dims)) return outer + ": dimensions: " + *e;
    // At least two dimensions of 4 bytes each are required; a scalar is 1 by 1.
    if (dims.type != miINT32 || dims.bytes % 4 != 0 || dims.bytes < 8) {
        return outer + ": malformed dimensions (" + std::to_string(dims.bytes) + " bytes)";
    }
    uint64_t count = 1;
    bool overflow = false;
    for (size_t i = 0; i < dims.bytes / 4; ++i) {
        const int32_t d = static_cast<int32_t>(c.word(dims.data + 4 * i));
        if (d < 0) return outer + ": dimension " + std::to_string(i + 1) + " is negative";
        // Dimensions 3, 4 and 2 give a count of 24, and a 0 among them gives 0. Overflow is only
        // noted here, so that a negative dimension further on still gets its own message.
        if (__builtin_mul_overflow(count, static_cast<uint64_t>(d), &count)) overflow = true;
    }
    if (overflow) return outer + ": the dimensions multiply beyond any size";
    if (auto e = c.next(name)) return outer + ": name: " + *e;
    if (name.type != miINT8) return outer + ": malformed array name";
    std::string where = outer;
    // An array inside a cell or struct keeps the name handed down in outer, so messages about it
    // name the outermost variable.
    if (depth == 0) {
        // The name as far as it is printable: the file's bytes go into a message.
        std::string text;
        for (size_t i = 0; i < name.bytes && name.data[i] >= 0x20 && name.data[i] < 0x7F; ++i)
            text += static_cast<char>(name.data[i]);
        where = "variable '" + text + "'";
    }
    if (cls == mxCHAR || (cls >= mxDOUBLE && cls <= mxUINT64)) {
        if (auto e = checkValues(c, cls, count, where)) return e;
        // The imaginary part follows the real one, so this call goes on where the first left the
        // cursor, with the same count.
        if (complex) return checkValues(c, cls, count, where + " (imaginary part)");
        return std::nullopt;
    }
    // A 2 by 3 cell array must be followed by six arrays.
    if (cls == mxCELL) return checkChildren(c, count, depth, where);
    if (cls == mxSTRUCT || cls == mxOBJECT) {
        // An object differs from a struct by a class name placed before the field name length;
        // once it is passed over, both share the code below.
        if (cls == mxOBJECT) {
            Element className;
            if (auto e = c.next(className)) return where + ": class name: " + *e;
        }
        Element length, names;
        if (auto e = c.next(length)) return where + ": field name length: " + *e;
        if (length.type != miINT32 || length.bytes != 4) {
            return where + ": malformed field name length";
        }
        const uint32_t nameLength = c.word(length.data);
        if (auto e = c.next(names)) return where + ": field names: " + *e;
        if (names.type != miINT8) return where + ": malformed field names";
        // A struct without field names is accepted whatever length it states, and no parts are
        // then looked for. Past this test nameLength is 1 to 4096, so the divisions below cannot
        // be by zero.
        if (nameLength == 0 || nameLength > kMaxFieldNameLength) {
            if (names.bytes == 0) return std::nullopt;
            return where + ": field name length " + std::to_string(nameLength);
        }
        if (names.bytes % nameLength != 0) {
            return where + ": " + std::to_string(names.bytes) +
                   " bytes of field names are no whole number of " + std::to_string(nameLength) +
                   "-byte names";
        }
        // 64 bytes of names at 32 bytes each make two fields; with a count of 3, six parts must
        // follow. A product that wrapped around could look small enough for checkChildren() to
        // accept.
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
        }
        return std::nullopt;
    }
    return where + ": arrays of class " + std::to_string(cls) + " are not read";
}

// The inflated content of a compressed element, at most limit bytes.
std::optional<std::string> inflateBounded(const Element &e, size_t limit,
                                          std::vector<uint8_t> &out) {
    // The zeroed allocator fields select zlib's default allocation; inflateInit() reads them, so
    // they must be set before it.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::string("cannot start zlib");
    // zlib may declare its input non-const, but inflate() does not write to it.
    z.next_in = const_cast<Bytef *>(e.data);
    z.avail_in = static_cast<uInt>(e.bytes);
    out.clear();
    int status = Z_OK;
    while (status == Z_OK) {
        // Tested before each round, so a stream that has filled limit bytes without reporting its
        // end is refused.
        if (out.size() >= limit) {
            inflateEnd(&z);
            return "a compressed element inflates to more than " + std::to_string(limit) + " bytes";
        }
        // Adding at most 1 MiB per round makes memory grow with what the stream really yields, not
        // with the limit.
        const size_t chunk = std::min<size_t>(limit - out.size(), size_t(1) << 20);
        const size_t had = out.size();
        out.resize(had + chunk);
        // resize() may have moved the buffer, so the output pointer is set anew each round.
        z.next_out = out.data() + had;
        z.avail_out = static_cast<uInt>(chunk);
        status = inflate(&z, Z_NO_FLUSH);
        // Drops the part of the chunk that inflate() left unfilled, so out.size() is the number of
        // bytes really produced.
        out.resize(had + (chunk - z.avail_out));
        if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // the stream ends early
    }
    inflateEnd(&z);
    // Only Z_STREAM_END shows that the stream is whole. A cut-off one first uses up its input with
    // Z_OK, then makes no progress and ends the loop with Z_BUF_ERROR.
    if (status != Z_STREAM_END) return std::string("a compressed element is damaged or cut off");
    return std::nullopt;
}

}  // namespace

// Checks the header, then walks the elements until no bytes are left; the first refusal ends the
// walk. A header with nothing after it passes.
std::optional<std::string> checkMatBytes(const uint8_t *data, size_t size) {
    if (size < 128) {
        return "shorter (" + std::to_string(size) + " bytes) than a MAT-file's 128-byte header";
    }
    bool swap;
    // The bytes 'I', 'M' mean that words can be taken as they lie on a little-endian host; the
    // reverse order means each word has to be swapped, so the flag goes along to the cursors.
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
    Cursor c(data + 128, size - 128, swap);
    int index = 0;
    while (c.left() > 0) {
        ++index;
        Element e;
        if (auto why = c.next(e)) return "data element " + std::to_string(index) + ": " + *why;
        const std::string where = "data element " + std::to_string(index);
        if (e.type == miMATRIX) {
            if (auto why = checkMatrix(e, swap, 0, where)) return why;
        } else if (e.type == miCOMPRESSED) {
            // zlib inflates at most about 1032 bytes from one: more is no zlib stream.
            std::vector<uint8_t> inflated;
            // An element of 100 bytes may yield 108096 bytes; the added 4096 matters mainly for
            // very short ones.
            if (auto why = inflateBounded(e, e.bytes * 1040 + 4096, inflated))
                return where + ": " + *why;
            // matrix will point into inflated, which therefore has to live until checkMatrix() has
            // returned.
            Cursor inner(inflated.data(), inflated.size(), swap);
            Element matrix;
            if (auto why = inner.next(matrix)) return where + " (inflated): " + *why;
            if (matrix.type != miMATRIX) return where + ": the compressed element holds no array";
            if (auto why = checkMatrix(matrix, swap, 0, where)) return why;
        } else {
            return where + " has type " + std::to_string(e.type) + " where a variable belongs";
        }
    }
    return std::nullopt;
}

// Holds the whole file in memory for checkMatBytes(), which is why the size is compared with
// maxBytes before the buffer is allocated.
std::optional<std::string> checkMatFile(const std::string &path, size_t maxBytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno));
    struct stat st;
    // Asked of the open descriptor rather than the path, so the answer belongs to the very file
    // that is read.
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
            // close() may change errno, so the reason is saved first.
            const int error = errno;
            close(fd);
            return std::string(std::strerror(error));
        }
        // The file may have shrunk since fstat(); only the got bytes that were read are checked.
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return checkMatBytes(bytes.data(), got);
}

}  // namespace qsim::tool
