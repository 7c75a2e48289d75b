/*
 * Carries out file and folder operations through std::filesystem and C streams, and turns their
 * failures into core::RuntimeError. Operations such as CreateFolder and MoveFile test their
 * conditions first, and the order of those tests decides which number the caller sees; what the
 * system call itself reports then goes through check. OpenTextFile hands out a TextStream that
 * owns its FILE: for reading, fill loads a buffer from which ReadLine cuts lines, while writing
 * goes straight to the C stream.
 */
#include "foundation/files/FileSystemObject.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/core/RuntimeError.h"

namespace fso {
namespace fs = std::filesystem;

namespace {

std::string description(int number) {
    switch (number) {
    case BadFileMode: return "Modalit\xC3\xA0 file non valida";
    case FileNotFound: return "File non trovato";
    case FileAlreadyExists: return "File gi\xC3\xA0 esistente";
    case InputPastEndOfFile: return "Input oltre la fine del file";
    case PermissionDenied: return "Autorizzazione negata";
    case PathNotFound: return "Impossibile trovare il percorso";
    case ObjectNotSet: return "Variabile oggetto o variabile del blocco With non impostata";
    default: return "Errore di accesso al percorso/file";
    }
}

// ENOENT does not tell whether the file or its folder is missing, so the caller passes the number
// that suits its operation: GetFileSize gives 53, CreateFolder 76. Codes without a case, such as
// ENOSPC, become 75.
int numberOf(int err, int notFound) {
    switch (err) {
    case ENOENT: return notFound;
    case ENOTDIR: return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return PermissionDenied;
    case EEXIST: return FileAlreadyExists;
    default: return PathFileAccessError;
    }
}

[[noreturn]] void raiseErrno(int err, int notFound) { raise(numberOf(err, notFound)); }

void check(const std::error_code& ec, int notFound) {
    if (ec) raiseErrno(ec.value(), notFound);
}

// A bare name such as "a.txt" has an empty parent, which stands for the current folder and counts
// as existing.
bool parentExists(const fs::path& p) {
    std::error_code ec;
    fs::path parent = p.parent_path();
    return parent.empty() || fs::is_directory(parent, ec);
}

}  // namespace

void raise(int number) { throw core::RuntimeError(static_cast<core::ErrorCode>(number), description(number)); }

TextStream::TextStream(std::FILE* file, IOMode mode) : file_(file), mode_(mode) {
    if (mode_ == IOMode::ForReading) buffer_.resize(1 << 16);
}

// A failed fclose goes unreported here, since a destructor must not throw; a writer that needs to
// know calls Close first.
TextStream::~TextStream() {
    if (file_) std::fclose(file_);
}

// Overwrites the buffer, so it may run only when pos_ equals end_. At the end of the file both
// become 0, which keeps that condition true for the next call.
bool TextStream::fill() {
    if (!file_ || mode_ != IOMode::ForReading) return false;
    end_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    if (end_ == 0 && std::ferror(file_)) raise(PathFileAccessError);
    return end_ > 0;
}

bool TextStream::AtEndOfStream() {
    if (mode_ != IOMode::ForReading) raise(BadFileMode);
    return pos_ == end_ && !fill();
}

bool TextStream::ReadLine(std::string& line) {
    if (mode_ != IOMode::ForReading) raise(BadFileMode);
    line.clear();
    // Tells an empty line, which is a result, from the end of the file, which leaves the text
    // empty too.
    bool any = false;
    for (;;) {
        if (pos_ == end_ && !fill()) break;
        const char* start = buffer_.data() + pos_;
        const void* nl = std::memchr(start, '\n', end_ - pos_);
        if (nl) {
            std::size_t n = static_cast<const char*>(nl) - start;
            line.append(start, n);
            pos_ += n + 1;
            any = true;
            break;
        }
        line.append(start, end_ - pos_);
        pos_ = end_;
        any = true;
    }
    // The CR is dropped after the loop because it can end one buffer while its LF starts the next:
    // "ab\r" then "\ncd" collects "ab\r", finds the LF at offset 0 and gives "ab".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

std::string TextStream::ReadLine() {
    std::string line;
    if (!ReadLine(line)) raise(InputPastEndOfFile);
    return line;
}

void TextStream::Write(std::string_view text) {
    if (mode_ == IOMode::ForReading || !file_) raise(BadFileMode);
    // An empty view may hold a null pointer, so it never reaches fwrite. The mode has been checked
    // by then, so even an empty text raises on a closed stream.
    if (text.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) raise(PathFileAccessError);
}

void TextStream::WriteLine(std::string_view text) {
    Write(text);
    Write("\r\n");
}

void TextStream::Flush() {
    if (mode_ == IOMode::ForReading || !file_) return;
    if (std::fflush(file_) != 0) raise(PathFileAccessError);
}

void TextStream::Close() {
    if (!file_) return;
    std::FILE* f = file_;
    // Cleared before fclose, so that neither a second Close nor the destructor closes the stream
    // again when the line below raises. Closing writes out the buffered text, so a full disk may
    // show up only here.
    file_ = nullptr;
    if (std::fclose(f) != 0 && mode_ != IOMode::ForReading) raise(PathFileAccessError);
}

bool FileSystemObject::FileExists(const path& p) const {
    std::error_code ec;
    fs::file_status s = fs::status(p, ec);
    return !ec && fs::exists(s) && !fs::is_directory(s);
}

bool FileSystemObject::FolderExists(const path& p) const {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

void FileSystemObject::CreateFolder(const path& p) const {
    path target = p;
    // "a/b/" has no file name; its parent path is "a/b". Without this step parentExists would look
    // for the very folder that is to be created.
    if (!target.has_filename()) target = target.parent_path();  // a closing "/"
    std::error_code ec;
    // create_directory reports no error for a folder that already exists, so this test is what
    // raises 58. It does not follow links, so a dangling link also counts as taken.
    if (fs::exists(fs::symlink_status(target, ec))) raise(FileAlreadyExists);
    if (!parentExists(target)) raise(PathNotFound);
    fs::create_directory(target, ec);
    check(ec, PathNotFound);
}

void FileSystemObject::DeleteFile(const path& p, bool force) const {
    std::error_code ec;
    fs::file_status link = fs::symlink_status(p, ec);
    if (!fs::exists(link) || fs::is_directory(link)) raise(FileNotFound);
    // On POSIX, removing a file depends on the rights of its folder, not on its own, so a
    // read-only file has to be refused by hand.
    if (!force && !fs::is_symlink(link) && (link.permissions() & fs::perms::owner_write) == fs::perms::none)
        raise(PermissionDenied);
    fs::remove(p, ec);
    check(ec, FileNotFound);
}

void FileSystemObject::CopyFile(const path& source, const path& destination, bool overwrite) const {
    if (!FileExists(source)) raise(FileNotFound);
    if (!parentExists(destination)) raise(PathNotFound);
    if (FileExists(destination) && !overwrite) raise(FileAlreadyExists);
    std::error_code ec;
    // Overwriting can be allowed here because an existing file without `overwrite` was refused
    // above.
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    check(ec, PathNotFound);
}

void FileSystemObject::MoveFile(const path& source, const path& destination) const {
    std::error_code ec;
    if (!FileExists(source)) raise(FileNotFound);
    // rename silently replaces an existing file on POSIX, so the destination must be tested
    // beforehand.
    if (fs::exists(fs::symlink_status(destination, ec))) raise(FileAlreadyExists);
    if (!parentExists(destination)) raise(PathNotFound);
    fs::rename(source, destination, ec);
    // rename cannot cross file systems. The file is then copied, and the source is removed only
    // once the copy has succeeded.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy_file(source, destination, ec);
        if (!ec) fs::remove(source, ec);
    }
    check(ec, PathNotFound);
}

std::uintmax_t FileSystemObject::GetFileSize(const path& p) const {
    if (!FileExists(p)) raise(FileNotFound);
    std::error_code ec;
    std::uintmax_t size = fs::file_size(p, ec);
    check(ec, FileNotFound);
    return size;
}

std::vector<FileSystemObject::path> FileSystemObject::Files(const path& folder) const {
    if (!FolderExists(folder)) raise(PathNotFound);
    std::vector<path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Has its own error code, so that an entry whose type cannot be read does not end the
        // loop; it is listed as a file.
        std::error_code sec;
        if (!it->is_directory(sec)) files.push_back(it->path());
    }
    // An error while listing also ends the loop, so it is raised here instead of returning a
    // partial list.
    check(ec, PathNotFound);
    std::sort(files.begin(), files.end());
    return files;
}

std::unique_ptr<TextStream> FileSystemObject::OpenTextFile(const path& p, IOMode mode, bool create) const {
    // Tested first because fopen can open a folder for reading on Linux, and the failure would
    // then come only at the first read.
    if (FolderExists(p)) raise(PermissionDenied);
    bool exists = FileExists(p);
    if (!exists && (mode == IOMode::ForReading || !create)) raise(FileNotFound);
    if (!exists && !parentExists(p)) raise(PathNotFound);
    // Binary modes keep the CR LF of WriteLine as written; "wb" empties an existing file and "ab"
    // adds at its end.
    const char* how = mode == IOMode::ForReading ? "rb" : mode == IOMode::ForWriting ? "wb" : "ab";
    std::FILE* f = std::fopen(p.c_str(), how);
    if (!f) raiseErrno(errno, FileNotFound);
    // The constructor is private and open to this class as a friend; std::make_unique could not
    // call it.
    return std::unique_ptr<TextStream>(new TextStream(f, mode));
}

std::unique_ptr<TextStream> FileSystemObject::CreateTextFile(const path& p, bool overwrite) const {
    if (FileExists(p) && !overwrite) raise(FileAlreadyExists);
    if (!parentExists(p)) raise(PathNotFound);
    return OpenTextFile(p, IOMode::ForWriting, true);
}

}  // namespace fso
