#pragma once
// The handheld program's free helpers under the names its code is read by: the narrow text for
// SQLite, the file calls of the stdio layer (stdio_file), the token cutter and the two readers of
// the number a token begins with for its "|"-separated file lines, and the map's straight line.
// Each calls the code where its rule lives: tokens::NextToken, core::leadingInteger and
// core::leadingDecimal (never the locale), stdio_file, DeviceContext::Line.
//
//     std::FILE* f = nullptr;
//     if (const char* err = Util::OpenFile(path, stdio_file::OpenMode::Read, f)) show(err);
//     bool end = false;
//     const std::string line = Util::ReadLine(f, end);
//     std::string_view rest = line;
//     const std::int32_t columns = Util::ToInt(Util::NextToken(rest));
//     double x0 = 0;
//     Util::ToDouble(Util::NextToken(rest), x0);
#include <cstdint>
#include <string>
#include <string_view>

#include "handheld/framework/DeviceContext.h"
#include "handheld/framework/StdioFile.h"
#include "handheld/framework/Tokens.h"
#include "platform/core/NumberText.h"

namespace Util {

// The text as the byte text SQLite and the file calls take. The program's narrow encoding is
// UTF-8 already, so the bytes are the text's own ("Citt\xC3\xA0" stays five characters).
inline std::string ToAnsi(std::string_view text) { return std::string(text); }

// The stdio layer's calls; each returns its error text, or nullptr.
inline const char* OpenFile(const std::filesystem::path& path, stdio_file::OpenMode mode, std::FILE*& stream) {
    return stdio_file::OpenFile(path, mode, stream);
}
inline void CloseFile(std::FILE* stream) { stdio_file::CloseFile(stream); }
inline const char* SeekFile(std::FILE* stream, int origin, std::int64_t offset) {
    return stdio_file::SeekFile(stream, origin, offset);
}
inline const char* TellFile(std::FILE* stream, std::int64_t& position) { return stdio_file::TellFile(stream, position); }
inline const char* ReadBytes(std::FILE* stream, std::size_t n, void* destination, std::size_t& count) {
    return stdio_file::ReadBytes(stream, n, destination, count);
}
inline const char* WriteBytes(std::FILE* stream, std::size_t n, const void* data, std::size_t* count) {
    return stdio_file::WriteBytes(stream, n, data, count);
}
inline std::string ReadLine(std::FILE* stream, bool& endOfFile) { return stdio_file::ReadLine(stream, endOfFile); }

// A straight line in the context's pen from (x1, y1) towards (x2, y2), its end pixel left out.
inline void DrawLine(DeviceContext& dc, int x1, int y1, int x2, int y2) { dc.Line(x1, y1, x2, y2); }

// Cuts the next token off the front of `line` (tokens::NextToken).
inline std::string NextToken(std::string_view& line, bool blankIsSeparator = false) {
    return tokens::NextToken(line, blankIsSeparator);
}

// The base-10 whole number the text begins with, 32-bit; 0 when there is none.
inline std::int32_t ToInt(std::string_view text) { return core::leadingInteger(text); }

// The decimal number the text begins with ("." as the point, an optional exponent); 0 when there
// is none. Always true.
inline bool ToDouble(std::string_view text, double& value) {
    value = core::leadingDecimal(text);
    return true;
}

}  // namespace Util
