// The hidden menu form: its menus and the file menu's open and save-as.
#include "editor/units/frmPopUIU.h"

#include <filesystem>

#include "editor/units/Documents.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"

namespace fs = std::filesystem;

frmPopUIU::frmPopUIU() : Form("frmPopUIU", {.caption = "Form1", .at = {0, 0, 4800, 3600}}) {
    MNU_LAVORAZIONE.add("MNU_LAVORAZIONE_ESEGUI", "Esegui").Click = [this] {
        // Checked at click time, so the owner may assign the callback after the form exists; until
        // then a click does nothing.
        if (EseguiLavorazione) EseguiLavorazione();
    };
    MNU_LAVORAZIONE.add("MNU_CARICA", "Carica documentazione").Click = [this] {
        // The callback's parameter is a byte flag; the menu passes 1 for it.
        if (CaricaDocumentazione) CaricaDocumentazione(1);
    };
    MNU_FILES.add("MNU_APRI", "Apri").Click = [this] { MNU_APRI_Click(); };
    MNU_FILES.add("MNU_SALVA", "Salva con nome").Click = [this] { MNU_SALVA_Click(); };
}

frmPopUIU& PopUIU() {
    static frmPopUIU* f = new frmPopUIU();  // lives to the end of the run, like the program's windows
    return *f;
}

void frmPopUIU::MNU_APRI_Click() { documents::Apri(aFileName); }

void frmPopUIU::MNU_SALVA_Click() {
    // The current file seeds the choice, and after the dialog the same variable is used as the
    // copy's target.
    std::string chosen = aFileName, folder;
    if (!ModFileSystem::ShowSaveFileDialog(CommonDialog1, chosen, folder, "*.*", DownloadFolder)) return;
    std::error_code ec;
    // Comparing resolved paths catches the same file chosen through another spelling or a link.
    // weakly_canonical also accepts a target that does not exist yet.
    if (fs::weakly_canonical(chosen, ec) == fs::weakly_canonical(aFileName, ec)) return;
    fs::copy_file(aFileName, chosen, fs::copy_options::overwrite_existing, ec);
}
