#pragma once
// A thin layer over stdio streams for the handheld program's files: every call returns a fixed
// English error text, or nullptr for success, so callers compare with nullptr and may show the text.
// A card file that is there but is no regular file (a FIFO, a device, a folder) is refused at once,
// never waited on (the one rule, platform/core/RegularFile.h); OpenFailure gives the box text
// that names it.
//
//     if (const char* err = stdio_file::OpenFile(path, stdio_file::OpenMode::Read, f))
//         prompt::MsgBox(stdio_file::OpenFailure(err, path));
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace stdio_file {

inline constexpr const char* kErrOpen = "Error opening file";
inline constexpr const char* kErrIo = "IO error";
inline constexpr const char* kErrEof = "EOF reached";

enum class OpenMode { Read, ReadWrite };

// Read opens "rb"; ReadWrite opens "r+b" (the file must exist; it is never created). Anything that
// is not a regular file (a FIFO, a folder, a device) is refused as an open failure, without waiting.
const char* OpenFile(const std::filesystem::path& path, OpenMode mode, std::FILE*& stream);
// "not a regular file (a FIFO)" (or a folder, a device, a socket) when the file at `path` is there
// but is no regular file; empty when it is one or is not there. Read by stat, which never waits.
std::string NotARegularFile(const std::filesystem::path& path);
// The box text for the open of `path` that gave `error`: the error, and when the file is there but
// no regular file, its path and what it is.
std::string OpenFailure(const char* error, const std::filesystem::path& path);
void CloseFile(std::FILE* stream);
// Origin 0 from the start, 1 from the current position, 2 from the end.
const char* SeekFile(std::FILE* stream, int origin, std::int64_t offset);
const char* TellFile(std::FILE* stream, std::int64_t& position);
const char* ReadBytes(std::FILE* stream, std::size_t n, void* destination, std::size_t& count);
const char* WriteBytes(std::FILE* stream, std::size_t n, const void* data, std::size_t* count);

// The next line up to LF (the LF is dropped, a CR before it stays). At the end of the file
// endOfFile becomes true and the text read so far is returned. Bytes are kept as they are.
std::string ReadLine(std::FILE* stream, bool& endOfFile);

}  // namespace stdio_file
