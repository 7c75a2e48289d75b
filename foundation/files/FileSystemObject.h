#pragma once
// The file-system object every file and folder operation of a desktop program goes through.
// Failures raise core::RuntimeError with the run-time error numbers callers test for.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fso {

// Run-time error numbers of file operations.
enum : int {
    BadFileMode = 54,
    FileNotFound = 53,
    FileAlreadyExists = 58,
    InputPastEndOfFile = 62,
    PermissionDenied = 70,
    PathFileAccessError = 75,
    PathNotFound = 76,
    ObjectNotSet = 91,
};

[[noreturn]] void raise(int number);

enum class IOMode { ForReading = 1, ForWriting = 2, ForAppending = 8 };

// A text file opened for reading or for writing. Text is UTF-8; lines end with LF or CR LF when
// read and with CR LF when written.
class TextStream {
public:
    ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    bool AtEndOfStream();
    // The next line without its line end; false at the end of the file. A last line without a
    // line end is a line.
    bool ReadLine(std::string& line);
    std::string ReadLine();  // raises InputPastEndOfFile at the end
    void Write(std::string_view text);
    void WriteLine(std::string_view text = {});
    // Hands what was written so far to the file.
    void Flush();
    void Close();

private:
    friend class FileSystemObject;
    TextStream(std::FILE* file, IOMode mode);
    bool fill();

    std::FILE* file_;
    IOMode mode_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

class FileSystemObject {
public:
    using path = std::filesystem::path;

    // A file (also through a link); folders are not files.
    bool FileExists(const path& p) const;
    bool FolderExists(const path& p) const;
    // One level: the parent must exist; an existing file or folder of that name is an error.
    void CreateFolder(const path& p) const;
    // Without `force` a read-only file is refused; a link is removed, never what it points to.
    void DeleteFile(const path& p, bool force = false) const;
    void CopyFile(const path& source, const path& destination, bool overwrite = true) const;
    // Fails when the source is missing or the destination exists.
    void MoveFile(const path& source, const path& destination) const;
    std::uintmax_t GetFileSize(const path& p) const;
    // The files directly in a folder, in name order (subfolders and links to folders left out).
    std::vector<path> Files(const path& folder) const;

    std::unique_ptr<TextStream> OpenTextFile(const path& p, IOMode mode = IOMode::ForReading,
                                             bool create = false) const;
    std::unique_ptr<TextStream> CreateTextFile(const path& p, bool overwrite = true) const;
};

}  // namespace fso
