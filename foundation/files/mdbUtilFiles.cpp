/*
 * Keeps one shared file-system object and builds the file chores on it: deleting files, preparing
 * working folders, cutting paths and running the file dialogs. InitFileSystem must run before the
 * deleting and folder procedures, which reach the object through FileSystem and raise an error
 * without it. Where a link must be told from a real file or folder, std::filesystem is asked
 * directly. The path and dialog functions do not touch the shared object.
 */
#include "foundation/files/mdbUtilFiles.h"

#include <exception>
#include <filesystem>

#include "foundation/files/CommonDialog.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"

namespace mdbUtil {
namespace {
std::shared_ptr<fso::FileSystemObject> shared;

bool isSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

void InitFileSystem() { shared = std::make_shared<fso::FileSystemObject>(); }

fso::FileSystemObject& FileSystem() {
    if (!shared) fso::raise(fso::ObjectNotSet);
    return *shared;
}

std::shared_ptr<fso::FileSystemObject> SharedFileSystem() {
    // Called for its check alone: it raises when no object is set, so a caller never receives a
    // null pointer.
    FileSystem();
    return shared;
}

void DeleteFileIfExists(const std::string& path) {
    fso::FileSystemObject& fs = FileSystem();
    if (fs.FileExists(path)) fs.DeleteFile(path, true);
}

void DeleteFilesIn(const std::string& folder) {
    namespace stdfs = std::filesystem;
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link to a folder fails the test and the files
    // behind it stay. A missing folder ends here too, without an error.
    if (!stdfs::is_directory(stdfs::symlink_status(folder, ec))) return;
    std::exception_ptr first;
    for (const auto& e : stdfs::directory_iterator(folder, ec)) {
        std::error_code fec;
        if (!e.is_symlink(fec) && !e.is_regular_file(fec)) continue;
        try {
            DeleteFileIfExists(e.path().string());
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

void PrepareWorkFolder(std::string folder, std::uint8_t keep) {
    fso::FileSystemObject& fs = FileSystem();
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (!fs.FolderExists(folder)) fs.CreateFolder(folder);
    // The deletion comes before the warning file is written; the other way round it would take the
    // new file as well.
    if (keep == 0)
        for (const auto& file : fs.Files(folder)) fs.DeleteFile(file, true);
    // A failure names the file; a warning file cut short (a full disk) is not left behind.
    const std::string warning = folder + WarningFileName;
    const auto named = [&](const core::RuntimeError& e) {
        return core::RuntimeError(e.code(), std::string(e.what()) + ": " + warning);
    };
    std::unique_ptr<fso::TextStream> stream;
    try {
        stream = fs.CreateTextFile(warning, true);
    } catch (const core::RuntimeError& e) {
        throw named(e);
    }
    try {
        for (const char* line : WarningLines) stream->WriteLine(line);
        stream->Close();
    } catch (const core::RuntimeError& e) {
        // The stream is released before the file is removed. The test for a regular file keeps a
        // link or a device of that name from being deleted.
        stream.reset();
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(warning, ec)))
            std::filesystem::remove(warning, ec);
        throw named(e);
    }
}

std::string GetFileName(const std::string& path) {
    std::size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

std::string GetFolderPath(const std::string& path) {
    std::size_t at = path.find_last_of("/\\");
    // "/dati/a.mdb" gives "/dati/", while "dati", which has no separator, is kept whole and
    // becomes "dati/".
    std::string folder = at == std::string::npos ? path : path.substr(0, at + 1);
    if (folder.empty() || !isSeparator(folder.back())) folder += '/';
    return folder;
}

bool RunFileDialog(CommonDialog& dialog, bool save, std::string& fileName, std::string& folder,
                   const std::string& filter, const std::string& initialFolder) {
    try {
        dialog.DialogTitle = save ? "Salva" : "Apri";
        // A cancel then arrives as an error with CancelErrorNumber, which the handler below turns
        // into a silent false.
        dialog.CancelError = true;
        dialog.Flags = FileDialogFlags;
        dialog.Filter = filter;
        dialog.InitDir = initialFolder;
        dialog.FileName = fileName;
        if (save)
            dialog.ShowSave();
        else
            dialog.ShowOpen();
        if (dialog.FileName.empty()) return false;
        fileName = dialog.FileName;
        std::size_t whole = core::utf8::length(dialog.FileName);
        std::size_t title = core::utf8::length(dialog.FileTitle);
        // Counted in characters, not bytes: "/dati/città.mdb" has 15 and its title 9, so the first
        // 6, "/dati/", are the folder.
        std::size_t keep = title < whole ? whole - title : 0;
        folder = core::utf8::left(dialog.FileName, keep);
        return true;
    } catch (const core::RuntimeError& e) {
        if (e.number() != CommonDialog::CancelErrorNumber) prompt::MsgBox(e.what(), prompt::Exclamation);
        return false;
    }
}

bool ShowOpenFileDialog(CommonDialog& dialog, std::string& fileName, std::string& folder, const std::string& filter,
                        const std::string& initialFolder) {
    return RunFileDialog(dialog, false, fileName, folder, filter, initialFolder);
}

}  // namespace mdbUtil
