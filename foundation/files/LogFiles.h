#pragma once
// The table of log text files opened since start. Handles are 1-based positions in the table;
// entries are appended and never removed or reused, so a reopened file gets a new handle.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/files/FileSystemObject.h"

namespace LogFiles {

struct LogFileEntry {
    std::string path;
    std::unique_ptr<fso::TextStream> stream;
    std::uint8_t openFlag = 0;
    std::int32_t lineCount = 0;  // lines written with the counted flag
    std::int32_t droppedLines = 0;  // lines the file refused (a full disk); the first is noted
};

// Empties the table and keeps the file-system object the logs are opened through.
void InitLogFiles(std::shared_ptr<fso::FileSystemObject> fileSystem);

// Opens the file (created when missing; from the start when overwrite is 1, else appended to)
// and returns its new handle. A file that cannot be opened gives 0; its entry stays in the
// table, closed, so the handles of later files still equal their positions.
std::int32_t OpenLogFile(const std::string& path, std::uint8_t overwrite);
// A program that tells the person about a log that cannot be opened installs the notice here;
// a failed open then shows it.
void SetOpenFailureNotice(std::function<void()> notice);

// Mode 0 keeps the file, 1 deletes it when no counted line was written, any other deletes it.
// A handle out of range or an entry already closed is ignored. Never throws.
void CloseLogFile(std::int32_t handle, std::uint8_t mode);

// Writes the line and `blankLines` empty lines after it, through to the file; a counted line
// adds 1 to the count.
// A handle out of range or a closed entry writes nothing. Never throws: a log is no reason for
// its caller to fail. A line the file refuses is dropped; the first of an entry is noted on the
// standard error stream.
void WriteLogLine(std::int32_t handle, const std::string& line, std::int32_t blankLines, bool counted);

// The table, for inspection.
std::int32_t LogFileCount();
const LogFileEntry* LogFile(std::int32_t handle);

}  // namespace LogFiles
