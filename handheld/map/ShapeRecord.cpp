#include "handheld/map/ShapeRecord.h"

#include <charconv>

namespace ShapeRecord {

void WriteU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

void WriteI16(std::uint8_t* p, std::int16_t v) {
    p[0] = std::uint8_t(std::uint16_t(v));
    p[1] = std::uint8_t(std::uint16_t(v) >> 8);
}

void WriteF64(std::uint8_t* p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) p[i] = std::uint8_t(u >> (8 * i));
}

bool IsWellFormed(const std::uint8_t* r, std::uint32_t size) {
    if (size < kMinSize || Size(r) != size) return false;
    const std::uint64_t g = GroupCount(r), p = PartCount(r), n = PointCount(r);
    if (52 + 4 * g + 4 * p + 16 * n > size) return false;
    const std::uint8_t* parts = r + 52 + 4 * g;
    std::int64_t previous = 0;
    for (std::uint64_t k = 0; k < p; ++k) {
        std::int64_t first = ReadI32(parts + 4 * k);
        if (first < previous || first > std::int64_t(n)) return false;
        previous = first;
    }
    return true;
}

void LocateArrays(const std::uint8_t* r, const std::uint8_t*& groups, const std::uint8_t*& parts,
                  const std::uint8_t*& points, const std::uint8_t*& attributes) {
    groups = r + 52;
    parts = groups + 4 * std::size_t(GroupCount(r));
    points = parts + 4 * std::size_t(PartCount(r));
    attributes = points + 16 * std::size_t(PointCount(r));
}

void PartRange(const std::uint8_t* r, std::uint32_t k, std::uint32_t& first, std::uint32_t& end) {
    const std::uint8_t* parts = r + 52 + 4 * std::size_t(GroupCount(r));
    first = std::uint32_t(ReadI32(parts + 4 * std::size_t(k)));
    end = k + 1 < PartCount(r) ? std::uint32_t(ReadI32(parts + 4 * std::size_t(k + 1))) : PointCount(r);
}

std::string FormatAttribute(const std::uint8_t* a, const std::uint8_t* end) {
    if (end - a < 2) return {};
    const int tag = ReadI16(a);
    const std::uint8_t* data = a + 2;
    const std::size_t left = std::size_t(end - data);
    if (tag == -8) {
        if (left < 8) return {};
        char buf[400];
        auto res = std::to_chars(buf, buf + sizeof buf, ReadF64(data), std::chars_format::fixed, 6);
        return std::string(buf, res.ptr);
    }
    if (tag == -4) {
        if (left < 4) return {};
        return std::to_string(ReadI32(data));
    }
    if (tag <= 0) return {};
    std::size_t n = std::min<std::size_t>(std::size_t(tag), left);
    std::size_t len = 0;
    while (len < n && data[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(data), len);
}

}  // namespace ShapeRecord

bool BoxesOverlap(const ShapeRecord::Box* a, const ShapeRecord::Box& b) {
    if (!a) return true;
    return b.xmin <= a->xmax && b.xmax >= a->xmin && b.ymin <= a->ymax && b.ymax >= a->ymin;
}
