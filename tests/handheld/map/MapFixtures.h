#pragma once
// Fixture builders for the map tests: files in a temporary comune folder and shape records
// written byte by byte, independently of the code under test.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace mapfix {

using Bytes = std::vector<std::uint8_t>;

void writeFile(const std::filesystem::path& p, const Bytes& bytes);
void writeText(const std::filesystem::path& p, const std::string& text);
Bytes readFile(const std::filesystem::path& p);

void putU32(Bytes& b, std::uint32_t v);
void putI32(Bytes& b, std::int32_t v);
void putI16(Bytes& b, std::int16_t v);
void putF64(Bytes& b, double v);

struct Attr {
    enum Kind { Double, Int, Empty, Text } kind;
    double d = 0;
    std::int32_t i = 0;
    std::string text;
    static Attr dbl(double v) { return {Double, v, 0, {}}; }
    static Attr integer(std::int32_t v) { return {Int, 0, v, {}}; }
    static Attr empty() { return {Empty, 0, 0, {}}; }
    static Attr str(std::string s) { return {Text, 0, 0, std::move(s)}; }
};

using Pt = std::pair<double, double>;

// One record: parts of points, bounding box from the points unless given.
Bytes record(std::int32_t type, const std::vector<std::vector<Pt>>& parts, const std::vector<Attr>& attrs = {});
Bytes recordWithBox(std::int32_t type, double xmin, double ymin, double xmax, double ymax,
                    const std::vector<std::vector<Pt>>& parts, const std::vector<Attr>& attrs = {});
Bytes concat(const std::vector<Bytes>& parts);

// A baseline JPEG of w x h pixels filled by `pixel(x, y)` as 0xRRGGBB; components 1 gives greyscale.
Bytes jpeg(int w, int h, int components, std::uint32_t (*pixel)(int, int), int quality = 90);

}  // namespace mapfix
