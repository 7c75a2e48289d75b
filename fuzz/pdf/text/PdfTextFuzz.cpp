// Texts of a receipt come from the server and the card: their Windows-1252 form and its escaping
// must never crash, and an escaped text must always close the string it stands in (every "(",
// ")" and "\" escaped, nothing else changed). Numbers and base-85 of any bytes likewise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdf/PdfText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string ansi = PdfText::ToWin1252(text);
    std::string escaped = PdfText::EscapeText(ansi);
    std::string back;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        char c = escaped[i];
        if (c == '(' || c == ')') std::abort();  // unescaped
        if (c == '\\') {
            if (i + 1 >= escaped.size()) std::abort();
            c = escaped[++i];
            if (c != '\\' && c != '(' && c != ')') std::abort();
        }
        back += c;
    }
    if (back != ansi) std::abort();
    PdfText::ASCII85EncodeBuffer(data, size);
    if (size >= sizeof(double)) {
        double v;
        std::memcpy(&v, data, sizeof v);
        char out[40];
        if (PdfText::NumToText(out, v, data[size - 1] % 8) > 32) std::abort();
    }
    return 0;
}
