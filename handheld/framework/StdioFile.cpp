#include "handheld/framework/StdioFile.h"

#include <sys/stat.h>

namespace stdio_file {

const char* OpenFile(const std::filesystem::path& path, OpenMode mode, std::FILE*& stream) {
    stream = std::fopen(path.c_str(), mode == OpenMode::Read ? "rb" : "r+b");
    if (!stream) return kErrOpen;
    struct stat st {};
    if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(stream);
        stream = nullptr;
        return kErrOpen;
    }
    return nullptr;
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
    count = std::fread(destination, 1, n, stream);
    return count < n ? kErrEof : nullptr;
}

const char* WriteBytes(std::FILE* stream, std::size_t n, const void* data, std::size_t* count) {
    std::size_t written = n == 0 ? 0 : std::fwrite(data, 1, n, stream);
    if (written == n && n != 0 && std::fflush(stream) != 0) written = 0;
    if (count) *count = written;
    return written < n ? kErrIo : nullptr;
}

std::string ReadLine(std::FILE* stream, bool& endOfFile) {
    std::string line;
    endOfFile = false;
    for (;;) {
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
