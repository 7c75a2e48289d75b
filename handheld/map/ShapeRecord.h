#pragma once
// Shape records of the vector layer files, read in place from their bytes: every field is
// little-endian and unaligned, so each is read with memcpy, never through a struct.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ShapeRecord {

inline constexpr std::uint32_t kHeaderSize = 40;  // size, type, bounding box
inline constexpr std::uint32_t kMinSize = 52;     // header and the three counts
inline constexpr std::int32_t kDeleted = 999;

inline std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }
inline std::int16_t ReadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }
inline double ReadF64(const std::uint8_t* p) {
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}
void WriteU32(std::uint8_t* p, std::uint32_t v);
inline void WriteI32(std::uint8_t* p, std::int32_t v) { WriteU32(p, static_cast<std::uint32_t>(v)); }
void WriteI16(std::uint8_t* p, std::int16_t v);
void WriteF64(std::uint8_t* p, double v);

struct Box {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

inline std::uint32_t Size(const std::uint8_t* r) { return ReadU32(r); }
inline std::int32_t Type(const std::uint8_t* r) { return ReadI32(r + 4); }
inline Box Bounds(const std::uint8_t* r) { return {ReadF64(r + 8), ReadF64(r + 16), ReadF64(r + 24), ReadF64(r + 32)}; }
inline std::uint32_t GroupCount(const std::uint8_t* r) { return ReadU32(r + 40); }
inline std::uint32_t PartCount(const std::uint8_t* r) { return ReadU32(r + 44); }
inline std::uint32_t PointCount(const std::uint8_t* r) { return ReadU32(r + 48); }

// One attribute value of a record being written: a text (in the narrow encoding), a 32-bit
// integer, a double, or no value.
struct AttributeValue {
    enum Kind { Text, Integer, Real, Empty } kind = Text;
    std::string text{};
    std::int32_t integer = 0;
    double real = 0;
};

// Appends one record to `out`: the bounding box, one group (entry 0), the parts starting at
// `partStarts` (indexes into the points), the points as x, y pairs, then the attributes. False,
// with nothing appended, when a text is too long for its tag or the record for its size field.
bool AppendRecord(std::vector<std::uint8_t>& out, std::int32_t type, const Box& box,
                  const std::vector<std::uint32_t>& partStarts, const double* xy, std::uint32_t pointCount,
                  const std::vector<AttributeValue>& attributes);

// Whether `size` bytes at `r` form a record whose tables lie inside it and whose part table
// rises from 0 to at most the point count. Every record handed out by a scan passes this.
bool IsWellFormed(const std::uint8_t* r, std::uint32_t size);

// The start of each area of a well-formed record.
void LocateArrays(const std::uint8_t* r, const std::uint8_t*& groups, const std::uint8_t*& parts,
                  const std::uint8_t*& points, const std::uint8_t*& attributes);

// Points [first, end) of part k of a well-formed record.
void PartRange(const std::uint8_t* r, std::uint32_t k, std::uint32_t& first, std::uint32_t& end);
inline void PointAt(const std::uint8_t* points, std::uint32_t i, double& x, double& y) {
    x = ReadF64(points + 16 * std::size_t(i));
    y = ReadF64(points + 16 * std::size_t(i) + 8);
}

// The value of the attribute at `a` as text, read no further than `end`: a double with six
// decimals, an integer, an empty text, or the text up to its NUL (read by LayerText). Unknown
// negative tags and values cut short by the record's end give what lies inside the record (an
// empty text for numbers).
std::string FormatAttribute(const std::uint8_t* a, const std::uint8_t* end);

// Calls f(text) for every attribute of a well-formed record, in order.
template <class F>
void ForEachAttribute(const std::uint8_t* r, F&& f) {
    const std::uint8_t *g, *p, *pt, *a;
    LocateArrays(r, g, p, pt, a);
    const std::uint8_t* end = r + Size(r);
    while (end - a >= 2) {
        f(FormatAttribute(a, end));
        int tag = ReadI16(a);
        std::size_t step = 2 + std::size_t(tag < 0 ? -tag : tag);
        if (std::size_t(end - a) <= step) break;
        a += step;
    }
}

}  // namespace ShapeRecord

// Whether the boxes meet, bounds included; a null box `a` meets everything.
bool BoxesOverlap(const ShapeRecord::Box* a, const ShapeRecord::Box& b);
