/*
 * Turns text into Code 39 bars in two steps: code39Modules has zint render the symbol to a memory
 * bitmap and reads one row of it back as bar or space, and drawCode39 scales those modules to
 * whole pixels and paints them on the image. An empty module list is the sign of failure between
 * the two.
 */
#include "platform/forms/Code39.h"

#include <zint.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <memory>

namespace forms {

namespace {
constexpr int kQuietModules = 10;
}

std::vector<bool> code39Modules(const std::string& text) {
    if (text.empty()) return {};
    std::string data = text;
    for (char& c : data)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) return {};
    symbol->symbology = BARCODE_CODE39;
    symbol->option_2 = 0;  // no check character: the text carries its own
    symbol->show_hrt = 0;
    symbol->whitespace_width = 0;
    symbol->border_width = 0;
    symbol->scale = 1;
    if (ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                   static_cast<int>(data.size()), 0) >= ZINT_ERROR)
        return {};
    const int modules = symbol->width;
    const int pixels = symbol->bitmap_width;
    if (modules <= 0 || pixels < modules || !symbol->bitmap || symbol->bitmap_height <= 0) return {};
    // One row across the middle of the raster, sampled at the centre of each module.
    const unsigned char* row = symbol->bitmap + static_cast<std::size_t>(symbol->bitmap_height / 2) * pixels * 3;
    std::vector<bool> out(static_cast<std::size_t>(modules));
    for (int i = 0; i < modules; ++i) {
        // Integer form of (i + 0.5) * pixels / modules. With 3 modules over 6 pixels it samples x
        // = 1, 3 and 5; the raster has three bytes per pixel, so x * 3 is the first of them.
        const int x = static_cast<int>((2 * static_cast<long>(i) + 1) * pixels / (2 * modules));
        out[static_cast<std::size_t>(i)] = row[x * 3] < 128;
    }
    return out;
}

bool drawCode39(QImage& image, const QRect& area, const std::string& fontText) {
    std::string text = fontText;
    if (text.size() >= 2 && text.front() == '*' && text.back() == '*') text = text.substr(1, text.size() - 2);
    const std::vector<bool> modules = code39Modules(text);
    if (modules.empty() || area.height() <= 0) return false;
    const int total = static_cast<int>(modules.size()) + 2 * kQuietModules;
    // Rounding down keeps bars on whole pixels: 100 modules plus 20 quiet ones in a 250 pixel area
    // give 2 pixels each, with the first module 20 pixels in.
    const int perModule = area.width() / total;
    if (perModule < 1) return false;
    QPainter p(&image);
    const int left = area.left() + kQuietModules * perModule;
    for (std::size_t i = 0; i < modules.size(); ++i)
        if (modules[i])
            p.fillRect(left + static_cast<int>(i) * perModule, area.top(), perModule, area.height(), Qt::black);
    return true;
}

}  // namespace forms
