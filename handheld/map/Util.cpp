/*
 * Converts UTF-16 to UTF-8, wraps stdio calls so that each failure becomes a fixed text, and cuts
 * map file lines into tokens. A stream from OpenFile is owned by the caller, who passes it to the
 * other calls and finally to CloseFile. ReadLine's result can be viewed by NextToken, which
 * shortens the view at each call, so the line must outlive it.
 */
#include "handheld/map/Util.h"

#include <sys/stat.h>


#include "handheld/map/DeviceContext.h"

namespace Util {

std::string ToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, written as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = U'?';
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

const char* OpenFile(const std::filesystem::path& path, OpenMode mode, std::FILE*& stream) {
    stream = std::fopen(path.c_str(), mode == OpenMode::Read ? "rb" : "r+b");
    if (!stream) return kErrOpen;
    struct stat st {};
    // Checking the open stream, not the path, tests the very file that will be read or written.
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
    // An origin outside 0 to 2 is refused before the seek, so the SEEK_END fallback above is never
    // used for it.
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
    // After a short read, count still tells how many bytes arrived.
    return count < n ? kErrEof : nullptr;
}

const char* WriteBytes(std::FILE* stream, std::size_t n, const void* data, std::size_t* count) {
    std::size_t written = n == 0 ? 0 : std::fwrite(data, 1, n, stream);
    // Flushing brings a buffered write's failure out now, reported as 0 bytes written, and lets a
    // read follow on a read-write stream.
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
            // A last line without LF comes back together with endOfFile, so use the text before
            // stopping. A file ending in LF gives one more, empty, line.
            endOfFile = true;
            return line;
        }
        if (c == '\n') return line;
        line += static_cast<char>(c);
    }
}

std::string NextToken(std::string_view& line, bool blankIsSeparator) {
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == '|' || c == '\r' || c == '\n' || (blankIsSeparator && c == ' ')) break;
        ++i;
    }
    std::string token(line.substr(0, i));
    // "a||b" yields "a", "" and "b". An exhausted line keeps yielding empty tokens, so an empty
    // token alone does not mean the end.
    line.remove_prefix(i < line.size() ? i + 1 : i);
    return token;
}

void DrawLine(DeviceContext& dc, int x1, int y1, int x2, int y2) { dc.Line(x1, y1, x2, y2); }

}  // namespace Util

