/*
 * Encodes and decodes binary shape records in byte buffers. AppendRecord works out the whole size
 * first, then fills the record front to back through the little-endian writers. On the reading
 * side IsWellFormed must accept a record before LocateArrays or PartRange is used on it, because
 * both compute positions from the stored counts unchecked. FormatAttribute checks each value
 * against the record's end itself, since IsWellFormed does not look at attributes.
 */
#include "handheld/map/ShapeRecord.h"

#include <charconv>

#include "handheld/map/LayerText.h"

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

bool AppendRecord(std::vector<std::uint8_t>& out, std::int32_t type, const Box& box,
                  const std::vector<std::uint32_t>& partStarts, const double* xy, std::uint32_t pointCount,
                  const std::vector<AttributeValue>& attributes) {
    std::uint64_t attributeBytes = 0;
    for (const auto& a : attributes) {
        switch (a.kind) {
        case AttributeValue::Text:
            // The tag counts the closing NUL, so the longest text that fits has 32766 bytes.
            if (a.text.size() + 1 > 32767) return false;  // the tag is a 16-bit count
            attributeBytes += 3 + a.text.size();
            break;
        case AttributeValue::Integer: attributeBytes += 6; break;
        case AttributeValue::Real: attributeBytes += 10; break;
        case AttributeValue::Empty: attributeBytes += 2; break;
        }
    }
    // 56 is the 52 bytes up to the tables plus the one group entry. One part, two points and an
    // integer give 56 + 4 + 32 + 6 = 98. The 64-bit sum lets an oversized record be refused before
    // out changes.
    const std::uint64_t size = 56 + 4 * std::uint64_t(partStarts.size()) + 16 * std::uint64_t(pointCount) + attributeBytes;
    if (size > UINT32_MAX) return false;
    const std::size_t start = out.size();
    out.resize(start + std::size_t(size));
    // Taken after the resize, which may move the buffer.
    std::uint8_t* p = out.data() + start;
    WriteU32(p, std::uint32_t(size));
    WriteI32(p + 4, type);
    WriteF64(p + 8, box.xmin);
    WriteF64(p + 16, box.ymin);
    WriteF64(p + 24, box.xmax);
    WriteF64(p + 32, box.ymax);
    WriteU32(p + 40, 1);
    WriteU32(p + 44, std::uint32_t(partStarts.size()));
    WriteU32(p + 48, pointCount);
    WriteU32(p + 52, 0);
    p += 56;
    for (std::uint32_t first : partStarts) {
        WriteI32(p, std::int32_t(first));
        p += 4;
    }
    // The size check keeps pointCount below 2^28, so doubling it cannot wrap.
    for (std::uint32_t i = 0; i < 2 * pointCount; ++i, p += 8) WriteF64(p, xy[i]);
    for (const auto& a : attributes) {
        switch (a.kind) {
        case AttributeValue::Text:
            // The text "ab" gets tag 3 and takes 5 bytes.
            WriteI16(p, std::int16_t(a.text.size() + 1));
            if (!a.text.empty()) std::memcpy(p + 2, a.text.data(), a.text.size());
            p[2 + a.text.size()] = 0;
            p += a.text.size() + 3;
            break;
        case AttributeValue::Integer:
            WriteI16(p, -4);
            WriteI32(p + 2, a.integer);
            p += 6;
            break;
        case AttributeValue::Real:
            WriteI16(p, -8);
            WriteF64(p + 2, a.real);
            p += 10;
            break;
        case AttributeValue::Empty:
            WriteI16(p, 0);
            p += 2;
            break;
        }
    }
    return true;
}

bool IsWellFormed(const std::uint8_t* r, std::uint32_t size) {
    if (size < kMinSize || Size(r) != size) return false;
    const std::uint64_t g = GroupCount(r), p = PartCount(r), n = PointCount(r);
    // The counts are widened to 64 bits, so huge ones fail here instead of wrapping.
    if (52 + 4 * g + 4 * p + 16 * n > size) return false;
    const std::uint8_t* parts = r + 52 + 4 * g;
    std::int64_t previous = 0;
    for (std::uint64_t k = 0; k < p; ++k) {
        std::int64_t first = ReadI32(parts + 4 * k);
        // Equal starts pass, so a part can be empty; a start above INT32_MAX reads as negative and
        // fails.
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
    // With starts 0 and 4 and 10 points, part 0 is [0, 4) and the last part is [4, 10). k must be
    // below the part count.
    end = k + 1 < PartCount(r) ? std::uint32_t(ReadI32(parts + 4 * std::size_t(k + 1))) : PointCount(r);
}

std::string FormatAttribute(const std::uint8_t* a, const std::uint8_t* end) {
    if (end - a < 2) return {};
    const int tag = ReadI16(a);
    const std::uint8_t* data = a + 2;
    const std::size_t left = std::size_t(end - data);
    if (tag == -8) {
        if (left < 8) return {};
        // The longest fixed form needs 317 characters: sign, 309 digits, point and six decimals.
        char buf[400];
        auto res = std::to_chars(buf, buf + sizeof buf, ReadF64(data), std::chars_format::fixed, 6);
        return std::string(buf, res.ptr);
    }
    if (tag == -4) {
        if (left < 4) return {};
        return std::to_string(ReadI32(data));
    }
    if (tag <= 0) return {};
    // A tag reaching past the record's end is clipped to the bytes left.
    std::size_t n = std::min<std::size_t>(std::size_t(tag), left);
    std::size_t len = 0;
    while (len < n && data[len] != 0) ++len;
    return LayerText(std::string_view(reinterpret_cast<const char*>(data), len));
}

}  // namespace ShapeRecord

bool BoxesOverlap(const ShapeRecord::Box* a, const ShapeRecord::Box& b) {
    if (!a) return true;
    // A NaN bound fails its comparison, so such a box meets only a null one.
    return b.xmin <= a->xmax && b.xmax >= a->xmin && b.ymin <= a->ymax && b.ymax >= a->ymin;
}
