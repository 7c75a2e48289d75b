#pragma once
// Helpers for the PDF writer's tests: files, outside tools and the file's own structure.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pdftest {

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

struct ToolResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};
// Runs a program with an argument vector (no shell).
ToolResult runTool(const std::vector<std::string>& argv);

// The text of one page (0: all) as pdftotext -layout gives it.
std::string pageText(const std::filesystem::path& pdf, int page = 0);
// The page count pdfinfo reports; -1 when it reports none.
int pageCount(const std::filesystem::path& pdf);
// What zbarimg reads in an image: its last line of output (it may report its bus before).
std::string decodedBarcode(const std::string& image);
// Empty when the file is sound; otherwise what is wrong: qpdf --check with a warning or error,
// a cross-reference entry that does not point at its "k 0 obj" line, a startxref that does not
// point at "xref", a /Size that differs from the table, or a page or form stream whose length
// object differs from the bytes between "stream" CR LF and "endstream".
std::string checkFile(const std::filesystem::path& path);

// The content of every page and form stream, in file order.
std::vector<std::string> contentStreams(const std::string& file);

// An uncompressed BMP: bits 1, 4, 8 or 24; palette as (red, green, blue) triples; pixel(x, y)
// gives a palette index or 0xRRGGBB, with y = 0 the top row.
std::string makeBmp(int width, int height, int bits, const std::vector<std::uint32_t>& palette,
                    std::uint32_t (*pixel)(int x, int y));

// A rendered page as RGB pixels.
struct Raster {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(int x, int y) const;  // 0xRRGGBB
};
// pdftoppm at 72 dpi of one page (1 pixel per point, y from the top).
Raster render(const std::filesystem::path& pdf, int page);

}  // namespace pdftest
