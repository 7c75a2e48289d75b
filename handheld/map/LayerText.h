#pragma once
// Text read from a layer file: files written here hold UTF-8, files from the map server may hold
// the single-byte Windows-1252 code page. Use LayerText on every text taken from a layer file
// (attribute values, field names) before it is shown or compared.
#include <string>
#include <string_view>

namespace ShapeRecord {

// The text as it is when it is valid UTF-8; otherwise each byte is read as its Windows-1252
// character and the result is written in UTF-8 (the five bytes without a character there stand
// for the control codes of the same value).
std::string LayerText(std::string_view bytes);

}  // namespace ShapeRecord
