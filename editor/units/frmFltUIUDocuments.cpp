// The transformation's documents in the unit workspace.
#include "editor/units/frmFltUIUDocuments.h"

#include <QCursor>
#include <algorithm>
#include <filesystem>

#include "editor/units/Documents.h"
#include "editor/units/frmFltUIU.h"
#include "editor/units/frmPopUIU.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/tables/mdbUtil.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/PlainName.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"
#include "platform/zip/Zip.h"

namespace uiudocs {

namespace fs = std::filesystem;

namespace {

std::string whatFile() { return (fs::path(TempFolder) / "whatui.dat").string(); }

// The program's own folders inside DownloadFolder.
constexpr const char* kProprie[] = {"current", "upload", "load"};

bool propria(const std::string& name, bool anyCase) {
    for (const char* p : kProprie)
        if (anyCase ? core::asciiUpper(name) == core::asciiUpper(p) : name == p) return true;
    return false;
}

// An archive's entry under a folder named as one of the program's (in any case, or as a file of
// that name) goes to the same path with "_" before its first part.
fs::path collocazione(const fs::path& relative) {
    auto part = relative.begin();
    if (!propria(part->string(), true)) return relative;
    fs::path placed = "_" + part->string();
    for (++part; part != relative.end(); ++part) placed /= *part;
    return placed;
}

}  // namespace

void SvuotaDocumentazione() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(DownloadFolder, ec)) {
        std::error_code eec;
        if (!propria(e.path().filename().string(), false)) fs::remove_all(e.path(), eec);
    }
}

std::vector<std::string> FileDocumentazione() {
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path root = DownloadFolder;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it.depth() == 0 && propria(it->path().filename().string(), false)) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code eec;
        if (it->is_regular_file(eec) && !it->is_symlink(eec))
            names.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ScaricaFrazionamentoDWN(std::string& name, std::uint8_t& download) {
    name = core::asciiUpper(name);
    if (!core::IsPlainName(name)) return false;
    const fs::path archive = fs::path(TempFolder) / name;
    if (download != 0) documents::Scarica(documents::UrlArchivio(name), archive);
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec)) return false;
    if (fs::file_size(archive, ec) == 0) {
        fs::remove(archive, ec);
        return false;
    }
    std::string why;
    if (!archive::UnpackTreePlaced(archive.string(), DownloadFolder, collocazione, why)) {
        // A refused archive goes, so later refreshes neither unpack it nor refuse it again.
        fs::remove(archive, ec);
        prompt::MsgBox(kArchivioNonValido, prompt::Exclamation);
        return false;
    }
    return true;
}

void CaricaDocumentazione(frmFltUIU& w, std::uint8_t download) {
    const std::string prot = core::utf8::trim(
        mdbUtil::GetFirstValue(w.DbUiu, "SELECT PROT_TIF FROM FRAZ WHERE ID_TRASF=" + std::to_string(w.IdTrasfCorrente)));
    const std::string what = IniFiles::ReadIniString("MAIN", "WHAT", "", whatFile());
    mdbUtil::DeleteFileIfExists((fs::path(DownloadFolder) / mdbUtil::WarningFileName).string());
    if (prot.empty()) {
        SvuotaDocumentazione();
        IniFiles::WriteIniString("MAIN", "WHAT", "", whatFile());
    } else if (what != prot) {
        SvuotaDocumentazione();
        std::string name = prot + ".zip";
        const bool unpacked = ScaricaFrazionamentoDWN(name, download);
        // WHAT names the transformation whose files are here; a download that brought nothing
        // leaves it empty, so "Carica documentazione" can be tried again.
        IniFiles::WriteIniString("MAIN", "WHAT", download != 0 && unpacked ? prot : "", whatFile());
    }
    w.lstFiles.clear();
    for (const std::string& n : FileDocumentazione()) w.lstFiles.addItem(n);
}

void lstFiles_MouseDown(frmFltUIU& w, int button, int x, int y) {
    if (button != 2) return;
    const int under = x < 0 || y < 0 ? -1 : w.lstFiles.rowAt(x, y);
    if (under >= 0) w.lstFiles.setListIndex(under);
    const int i = w.lstFiles.listIndex();
    if (i < 0) return;
    PopUIU().aFileName = (fs::path(DownloadFolder) / w.lstFiles.list(i)).string();
    PopUIU().MNU_FILES.popup(QCursor::pos());
}

}  // namespace uiudocs
