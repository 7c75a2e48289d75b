/*
 * Opens, seeks, reads and writes stdio streams and turns each outcome into a fixed text or
 * nullptr. OpenFile hands the caller a stream that must be given back through CloseFile.
 * OpenFailure looks at the path again to explain a refused open.
 */
#include "handheld/framework/StdioFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/RegularFile.h"

namespace stdio_file {

const char* OpenFile(const std::filesystem::path& path, OpenMode mode, std::FILE*& stream) {
    // Cleared first, so after a failure the caller holds null, which CloseFile accepts.
    stream = nullptr;
    const int fd = core::OpenRegularFile(path, mode == OpenMode::Read ? O_RDONLY : O_RDWR);
    if (fd < 0) return kErrOpen;
    // On success the stream owns fd and fclose closes it; only a failed fdopen leaves it to be
    // closed here.
    if (!(stream = ::fdopen(fd, mode == OpenMode::Read ? "rb" : "r+b"))) {
        ::close(fd);
        return kErrOpen;
    }
    return nullptr;
}

std::string NotARegularFile(const std::filesystem::path& path) { return core::NotARegularFile(path); }

std::string OpenFailure(const char* error, const std::filesystem::path& path) {
    const std::string why = NotARegularFile(path);
    const std::string text = error ? error : kErrOpen;
    return why.empty() ? text : text + "\n" + path.string() + ":\nit is " + why;
}

void CloseFile(std::FILE* stream) {
    if (stream) std::fclose(stream);
}

const char* SeekFile(std::FILE* stream, int origin, std::int64_t offset) {
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    if (origin < 0 || origin > 2 || fseeko(stream, static_cast<off_t>(offset), whence) != 0) return kErrIo;
    return nullptr;
}

const char* TellFile(std::FILE* stream, std::int64_t& position) {
    position = ftello(stream);
    return position == -1 ? kErrIo : nullptr;
}

const char* ReadBytes(std::FILE* stream, std::size_t n, void* destination, std::size_t& count) {
    count = 0;
    if (n == 0) return nullptr;
    // After a short read count still tells what arrived: asking for 10 bytes with 4 left gives 4
    // and kErrEof.
    count = std::fread(destination, 1, n, stream);
    return count < n ? kErrEof : nullptr;
}

const char* WriteBytes(std::FILE* stream, std::size_t n, const void* data, std::size_t* count) {
    std::size_t written = n == 0 ? 0 : std::fwrite(data, 1, n, stream);
    // Flushing brings out a failure that buffering would hide until later; count is then 0.
    if (written == n && n != 0 && std::fflush(stream) != 0) written = 0;
    if (count) *count = written;
    return written < n ? kErrIo : nullptr;
}

std::string ReadLine(std::FILE* stream, bool& endOfFile) {
    std::string line;
    endOfFile = false;
    for (;;) {
        // Kept as int so that a byte 0xFF differs from EOF. For "a", LF, "b" the calls give "a"
        // with false, then "b" with true, so the last text must be used even at the end.
        int c = std::getc(stream);
        if (c == EOF) {
            endOfFile = true;
            return line;
        }
        if (c == '\n') return line;
        line += static_cast<char>(c);
    }
}

}  // namespace stdio_file
