/*
 * Builds the binary and text files the map tests feed to the engine. Small put functions append
 * little-endian numbers to a byte vector; recordWithBox lays out one shape record with them,
 * record works out the bounding box first, and concat joins records into a layer file. The jpeg
 * function compresses an image in memory from a colour function, for use as a tile.
 */
#include "tests/handheld/map/MapFixtures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include <jpeglib.h>

namespace mapfix {

void writeFile(const std::filesystem::path& p, const Bytes& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Written in binary, so the \r\n of the project files reaches the disk unchanged on any platform.
void writeText(const std::filesystem::path& p, const std::string& text) {
    writeFile(p, Bytes(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty result, not an error.
Bytes readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

void putU32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void putI32(Bytes& b, std::int32_t v) { putU32(b, std::uint32_t(v)); }
// Goes through the unsigned type so that the shift works on plain bits: -8 is written as F8 FF.
void putI16(Bytes& b, std::int16_t v) {
    b.push_back(std::uint8_t(std::uint16_t(v)));
    b.push_back(std::uint8_t(std::uint16_t(v) >> 8));
}
void putF64(Bytes& b, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(u >> (8 * i)));
}

// Takes the box as given, so it need not fit the points. The fixed part is 56 bytes, followed by 4
// for each part, 16 for each point and the attributes: a single point without attributes makes 76.
Bytes recordWithBox(std::int32_t type, double xmin, double ymin, double xmax, double ymax,
                    const std::vector<std::vector<Pt>>& parts, const std::vector<Attr>& attrs) {
    Bytes b;
    // Holds the place of the record's size, which is known once the attributes are written and is
    // filled in at the end.
    putU32(b, 0);
    putI32(b, type);
    putF64(b, xmin);
    putF64(b, ymin);
    putF64(b, xmax);
    putF64(b, ymax);
    std::uint32_t n = 0;
    for (auto& p : parts) n += std::uint32_t(p.size());
    putU32(b, 1);
    putU32(b, std::uint32_t(parts.size()));
    putU32(b, n);
    putU32(b, 0);
    std::int32_t first = 0;
    for (auto& p : parts) {
        // Each part is stored as the index of its first point in the common list: parts of 5 and 5
        // points give 0 and 5.
        putI32(b, first);
        first += std::int32_t(p.size());
    }
    for (auto& p : parts)
        for (auto& [x, y] : p) {
            putF64(b, x);
            putF64(b, y);
        }
    // The 16-bit number before a value gives its kind: -8 a double, -4 an integer, 0 nothing, and
    // a positive one the text's length with its closing zero, so "P12" has 4.
    for (auto& a : attrs) {
        switch (a.kind) {
        case Attr::Double: putI16(b, -8); putF64(b, a.d); break;
        case Attr::Int: putI16(b, -4); putI32(b, a.i); break;
        case Attr::Empty: putI16(b, 0); break;
        case Attr::Text:
            putI16(b, std::int16_t(a.text.size() + 1));
            b.insert(b.end(), a.text.begin(), a.text.end());
            b.push_back(0);
            break;
        }
    }
    std::uint32_t size = std::uint32_t(b.size());
    std::memcpy(b.data(), &size, 4);  // the test host is little-endian, as the format
    return b;
}

Bytes record(std::int32_t type, const std::vector<std::vector<Pt>>& parts, const std::vector<Attr>& attrs) {
    // The box starts inside out, so the first point sets all four sides. Without points it stays
    // that way.
    double xmin = std::numeric_limits<double>::max(), ymin = xmin, xmax = -xmin, ymax = -xmin;
    for (auto& p : parts)
        for (auto& [x, y] : p) {
            xmin = std::min(xmin, x);
            ymin = std::min(ymin, y);
            xmax = std::max(xmax, x);
            ymax = std::max(ymax, y);
        }
    return recordWithBox(type, xmin, ymin, xmax, ymax, parts, attrs);
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes jpeg(int w, int h, int components, std::uint32_t (*pixel)(int, int), int quality) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&c, &mem, &memSize);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = components;
    // Has to be set before jpeg_set_defaults, which chooses its settings by it.
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(std::size_t(w) * components);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t p = pixel(x, y);
            // Grey takes the lowest byte of the colour, CMYK four bytes from the lowest up, RGB
            // reads 0xRRGGBB.
            if (components == 1) {
                row[x] = std::uint8_t(p & 0xFF);
            } else if (components == 4) {
                for (int k = 0; k < 4; ++k) row[4 * x + k] = std::uint8_t(p >> (8 * k));
            } else {
                row[3 * x] = std::uint8_t(p >> 16);
                row[3 * x + 1] = std::uint8_t(p >> 8);
                row[3 * x + 2] = std::uint8_t(p);
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The library allocated the buffer, as mem was null, and sets its address and size when
    // compression finishes; the bytes are copied before it is freed.
    Bytes out(mem, mem + memSize);
    std::free(mem);
    return out;
}

}  // namespace mapfix
