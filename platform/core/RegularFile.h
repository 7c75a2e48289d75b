#pragma once
// The one rule for files that come from outside (a card, a download): only a regular file is
// opened or read. A FIFO, a device, a folder or a socket under a file's name is refused at once,
// never waited on (the open of a FIFO waits for a writer for ever, a device reads without end).
// The kind is read from the open file itself, so what was checked is what is read.
//
//     std::string why;
//     const int fd = core::OpenRegularFile(path, O_RDONLY, &why);   // -1 when refused or missing
//     if (fd < 0 && !why.empty()) tell("it is " + why);             // "not a regular file (a FIFO)"
//     const std::string kind = core::NotARegularFile(path);         // by stat, without an open
#include <filesystem>
#include <string>
#include <vector>

namespace core {

// An open descriptor (O_CLOEXEC, blocking) of the regular file at `path`, opened with `flags`
// (O_RDONLY or O_RDWR, never O_CREAT), or -1: errno set when the open failed; when the file is
// there but no regular file, `why` (when given) says "not a regular file (a FIFO)" (or a folder,
// a device, a socket) and errno is EINVAL.
int OpenRegularFile(const std::filesystem::path& path, int flags, std::string* why = nullptr);
// "not a regular file (a FIFO)" (or a folder, a device, a socket) when the file at `path` is there
// but is no regular file; empty when it is one or is not there. Read by stat, which never waits.
std::string NotARegularFile(const std::filesystem::path& path);
// Whether `path` is there and is a regular file (a link to one counts), by stat.
bool IsRegularFile(const std::filesystem::path& path);
// The lines of the regular file at `path`, each without its "\r", empty ones left out; none when
// it is missing or no regular file.
std::vector<std::string> RegularFileLines(const std::filesystem::path& path);

}  // namespace core
