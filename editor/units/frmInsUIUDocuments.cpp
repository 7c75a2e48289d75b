// The document page of the unit editor: Vedi (from current/, else the upload copy, else the
// server), Rimuovi and Aggiungi (a picture copied into current/ under the unit's next number).
#include <filesystem>

#include "editor/units/Documents.h"
#include "editor/units/frmInsUIU.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/text/SqlLiteral.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/PlainName.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

std::string fileOf(const std::string& line) {
    const auto tab = line.find('\t');
    return tab == std::string::npos ? std::string() : line.substr(tab + 1);
}

}  // namespace

bool frmInsUIU::ScaricaDocumento(const std::string& istatp, std::string& name) {
    return documents::ScaricaDocumentoUnita(istatp, name);
}

void frmInsUIU::cmdAddFoto_Click() {
    std::string chosen, folder;
    if (!mdbUtil::ShowOpenFileDialog(CommonDialog1, chosen, folder, "Immagine (*.jpg)|*.jpg", DownloadFolder))
        return;
    input_.SetParameters("Immettere la descrizione", 1, 0, 70);
    input_.show(forms::ShowMode::Modal);
    const std::string descrizione = input_.aborted != 0 ? std::string() : input_.txtInserito.text();
    if (!SqlLiteral::CanTravel(descrizione)) {
        prompt::MsgBox(SqlLiteral::kMarkRefused, prompt::Exclamation);
        return;
    }
    const std::string name = std::to_string(PkidUiu) + "_" + std::to_string(ultimoProgImm_ + 1) + ".JPG";
    std::error_code ec;
    fs::create_directories(documents::Current(), ec);
    fs::copy_file(chosen, documents::Current() / name, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        // A picture that is not in current/ would be recorded without its file.
        prompt::MsgBox(kCopiaFallita, prompt::Exclamation);
        return;
    }
    ++ultimoProgImm_;
    lstDocumenti.addItem((descrizione.empty() ? std::string("N.D.") : descrizione) + "\t" + name);
    lstDocumenti.setItemData(lstDocumenti.newIndex(), 0);
}

void frmInsUIU::cmdRemFoto_Click() {
    const int i = lstDocumenti.listIndex();
    if (i < 0) return;
    fileRimossi_.push_back(fileOf(lstDocumenti.list(i)));
    lstDocumenti.removeItem(i);
}

void frmInsUIU::cmdLoadFoto_Click() {
    const int i = lstDocumenti.listIndex();
    if (i < 0) return;
    // Downloads are stored under the upper-cased name, so that name is looked for.
    std::string name = core::asciiUpper(fileOf(lstDocumenti.list(i)));
    if (!core::IsPlainName(name)) return;
    const fs::path current = documents::Current() / name;
    std::error_code ec;
    if (!fs::exists(current, ec)) {
        const fs::path saved = documents::Upload() / (IstatP + name);
        if (fs::is_regular_file(saved, ec))
            fs::copy_file(saved, current, fs::copy_options::overwrite_existing, ec);
        else
            ScaricaDocumento(IstatP, name);
    }
    if (fs::exists(current, ec)) documents::Apri(current);
}
