#pragma once
// The file procedures of mdbUtil: the shared file-system object, deleting a file that may be
// missing, working folders with their warning file, path parts and the open dialog.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/files/FileSystemObject.h"

class CommonDialog;

namespace mdbUtil {

// Creates a file-system object and makes it the shared one; a later call replaces it.
void InitFileSystem();
// The shared object; raises error 91 before InitFileSystem.
fso::FileSystemObject& FileSystem();
std::shared_ptr<fso::FileSystemObject> SharedFileSystem();

// Deletes the file, read-only or not, when it exists.
void DeleteFileIfExists(const std::string& path);
// Deletes every file directly in the folder, read-only ones too; subfolders stay, and so does a
// folder that is a link. A file that cannot be deleted does not stop the others: the first
// failure is raised once the rest are done.
void DeleteFilesIn(const std::string& folder);

// The warning file written into every working folder, and its lines (each ends with CR LF).
inline constexpr const char* WarningFileName = "leggimi.txt";
inline constexpr const char* WarningLines[3] = {
    "Attenzione tutti i file presenti in questa cartella possono essere cancellati",
    "automaticamente (senza preavviso) dal sistema. Si sconsiglia l'uso di questa ",
    "cartella da parte degli utenti.",
};

// Creates the folder when missing (its parent must exist), deletes every file directly in it
// when `keep` is 0 (subfolders stay), and writes the warning file anew.
void PrepareWorkFolder(std::string folder, std::uint8_t keep);

// The part after the last "/" (or "\"); the whole path when it holds none.
std::string GetFileName(const std::string& path);
// The part up to and including the last "/" (or "\"), with a "/" appended when the result does
// not end with a separator.
std::string GetFolderPath(const std::string& path);

// Shows the open dialog titled "Apri"; True with the chosen full path in `fileName` and its folder
// (with the closing "/") in `folder`; False when cancelled, the arguments unchanged. Any other
// failure of the dialog is shown in a message box and gives False.
bool ShowOpenFileDialog(CommonDialog& dialog, std::string& fileName, std::string& folder, const std::string& filter,
                        const std::string& initialFolder);

// The flags both file dialogs are shown with: explorer style, the file must exist (open dialog),
// the current folder stays, no read-only box.
inline constexpr std::int32_t FileDialogFlags = 528396;

// The dialog steps shared with the save dialog.
bool RunFileDialog(CommonDialog& dialog, bool save, std::string& fileName, std::string& folder,
                   const std::string& filter, const std::string& initialFolder);

}  // namespace mdbUtil
