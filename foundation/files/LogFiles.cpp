#include "foundation/files/LogFiles.h"

#include <cstdio>
#include <vector>

#include "platform/core/RuntimeError.h"

namespace LogFiles {

namespace {

struct Table {
    std::shared_ptr<fso::FileSystemObject> fileSystem;
    std::vector<LogFileEntry> entries;
    std::function<void()> failureNotice;
};

Table& table() {
    static Table t;
    return t;
}

LogFileEntry* entry(std::int32_t handle) {
    Table& t = table();
    if (handle < 1 || handle > static_cast<std::int32_t>(t.entries.size())) return nullptr;
    return &t.entries[static_cast<std::size_t>(handle - 1)];
}

}  // namespace

void InitLogFiles(std::shared_ptr<fso::FileSystemObject> fileSystem) {
    Table& t = table();
    t.entries.clear();
    t.fileSystem = std::move(fileSystem);
}

std::int32_t OpenLogFile(const std::string& path, std::uint8_t overwrite) {
    Table& t = table();
    if (!t.fileSystem) t.fileSystem = std::make_shared<fso::FileSystemObject>();
    std::unique_ptr<fso::TextStream> stream;
    try {
        stream = t.fileSystem->OpenTextFile(path, overwrite == 1 ? fso::IOMode::ForWriting : fso::IOMode::ForAppending,
                                            true);
    } catch (const core::RuntimeError&) {
        // The entry keeps its place, closed, so that later handles still match their positions.
        LogFileEntry closed;
        closed.path = path;
        t.entries.push_back(std::move(closed));
        if (t.failureNotice) t.failureNotice();
        return 0;
    }
    LogFileEntry e;
    e.path = path;
    e.stream = std::move(stream);
    e.openFlag = 1;
    e.lineCount = 0;
    t.entries.push_back(std::move(e));
    return static_cast<std::int32_t>(t.entries.size());
}

void CloseLogFile(std::int32_t handle, std::uint8_t mode) {
    LogFileEntry* e = entry(handle);
    if (!e || e->openFlag != 1) return;
    try {
        e->stream->Close();
    } catch (const core::RuntimeError&) {
        // what was still buffered is lost with the file's last lines
    }
    e->stream.reset();
    e->openFlag = 0;
    bool remove = mode == 0 ? false : mode == 1 ? e->lineCount < 1 : true;
    if (!remove) return;
    try {
        if (table().fileSystem->FileExists(e->path)) table().fileSystem->DeleteFile(e->path, true);
    } catch (const core::RuntimeError&) {
        // A file that cannot be removed stays; the entry is closed either way.
    }
}

void WriteLogLine(std::int32_t handle, const std::string& line, std::int32_t blankLines, bool counted) {
    LogFileEntry* e = entry(handle);
    if (!e || e->openFlag != 1) return;
    try {
        e->stream->WriteLine(line);
        // An empty text with its own storage (the stream writes the bytes of what it is given).
        for (std::int32_t i = 0; i < blankLines; ++i) e->stream->WriteLine(std::string_view("", 0));
        // Each line reaches the file at once: after a crash the log still tells what failed.
        e->stream->Flush();
        if (counted) ++e->lineCount;
    } catch (...) {
        if (e->droppedLines++ == 0) {
            std::fprintf(stderr, "Log %s: una riga non \xC3\xA8 stata scritta (disco pieno?); le righe rifiutate vanno perse\n",
                         e->path.c_str());
            std::fflush(stderr);
        }
    }
}

void SetOpenFailureNotice(std::function<void()> notice) { table().failureNotice = std::move(notice); }

std::int32_t LogFileCount() { return static_cast<std::int32_t>(table().entries.size()); }
const LogFileEntry* LogFile(std::int32_t handle) { return entry(handle); }

}  // namespace LogFiles
