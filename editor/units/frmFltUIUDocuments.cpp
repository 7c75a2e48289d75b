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

}  // namespace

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
    if (!archive::UnpackTree(archive.string(), DownloadFolder, why)) {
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
        mdbUtil::DeleteFilesIn(DownloadFolder);
        IniFiles::WriteIniString("MAIN", "WHAT", "", whatFile());
    } else if (what != prot) {
        mdbUtil::DeleteFilesIn(DownloadFolder);
        std::string name = prot + ".zip";
        const bool unpacked = ScaricaFrazionamentoDWN(name, download);
        // WHAT names the transformation whose files are here; a download that brought nothing
        // leaves it empty, so "Carica documentazione" can be tried again.
        IniFiles::WriteIniString("MAIN", "WHAT", download != 0 && unpacked ? prot : "", whatFile());
    }
    w.lstFiles.clear();
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(DownloadFolder, ec))
        if (e.is_regular_file(ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) w.lstFiles.addItem(n);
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
