// BMP files reach the writer from outside: reading them must never crash, read past the data or
// allocate more than the file can fill.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf/clsPdfWriter.h"

namespace {

const std::string& scratchFile() {
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_pdf_bmp_" + std::to_string(getpid()) + ".bmp";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchFile();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    clsPdfWriter pdf;
    for (std::int32_t colorSpace : {0, 1}) {
        std::vector<std::uint8_t> buf, color;
        std::int32_t width = 0, height = 0;
        std::uint8_t bpp = 0;
        if (!pdf.LeggeBMP(path, buf, color, width, height, bpp, colorSpace)) continue;
        // What a successful read hands back must fit the picture it describes.
        std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
        std::size_t expected = bpp == 24 ? w * h * (colorSpace == 0 ? 3 : 1) : (w * bpp + 7) / 8 * h;
        if (buf.size() != expected || buf.size() > size) std::abort();
        if (bpp != 24 && color.size() != (std::size_t{1} << bpp) * (colorSpace == 0 ? 3 : 1)) std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
