#pragma once
// File and text helpers of the handheld program: the text conversion for SQLite, a thin stdio layer
// with fixed English error texts, the line reader and token cutter of the map files and the map's
// straight line.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

class DeviceContext;

namespace Util {

// Error texts: a fixed string, or nullptr for success. Callers compare with nullptr and may show them.
inline constexpr const char* kErrOpen = "Error opening file";
inline constexpr const char* kErrIo = "IO error";
inline constexpr const char* kErrEof = "EOF reached";

// Program text (UTF-16) to the narrow text SQLite and the runtime take: UTF-8 on this platform.
// An unpaired surrogate becomes "?".
std::string ToAnsi(std::u16string_view text);

enum class OpenMode { Read, ReadWrite };

// Read opens "rb"; ReadWrite opens "r+b" (the file must exist; it is never created). Anything that
// is not a regular file (a folder, a device) is refused as an open failure.
const char* OpenFile(const std::filesystem::path& path, OpenMode mode, std::FILE*& stream);
void CloseFile(std::FILE* stream);
// Origin 0 from the start, 1 from the current position, 2 from the end.
const char* SeekFile(std::FILE* stream, int origin, std::int64_t offset);
const char* TellFile(std::FILE* stream, std::int64_t& position);
const char* ReadBytes(std::FILE* stream, std::size_t n, void* destination, std::size_t& count);
const char* WriteBytes(std::FILE* stream, std::size_t n, const void* data, std::size_t* count);

// The next line up to LF (the LF is dropped, a CR before it stays). At the end of the file
// endOfFile becomes true and the text read so far is returned. Bytes are kept as they are.
std::string ReadLine(std::FILE* stream, bool& endOfFile);

// Cuts the next token off the front of `line`: the text up to the first "|", CR or LF (or blank,
// when blankIsSeparator); that one separator is removed with it.
std::string NextToken(std::string_view& line, bool blankIsSeparator = false);

// A two-point polyline with the current pen: the end pixel (x2, y2) is not drawn.
void DrawLine(DeviceContext& dc, int x1, int y1, int x2, int y2);

}  // namespace Util
