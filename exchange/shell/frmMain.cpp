/*
 * Binds the main window's menu items to the jobs behind them and ties the window's life to the
 * session. The framework's load, activate and unload hooks pass to the MDIForm_ methods, which set
 * the caption and position, attach the HTTP log and end the session. DataFolder and ClientName
 * must be set before the window first loads, because the caption is built from them then.
 */
#include "exchange/shell/frmMain.h"

#include "exchange/returns/frmRientraDati.h"
#include "exchange/shell/modMain.h"
#include "exchange/transfer/DownloadList.h"
#include "exchange/transfer/DownloadSql.h"
#include "exchange/transfer/frmTrasfPalm.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/forms/Application.h"
#include "platform/forms/Screen.h"
#include "platform/prompt/Prompter.h"

frmMain::frmMain() : MdiForm("frmMain", {.caption = "Gestione - PALMARE", .at = {0, 0, 12000, 9000}}) {
    MNU_ESCI.Click = [this] { MNU_ESCI_Click(); };
    MNU_TRASF_ANNULLA_SCARICO.Click = [] { MNU_TRASF_ANNULLA_SCARICO_Click(); };
    MNU_TRASF_DATI.Click = [] { MNU_TRASF_DATI_Click(); };
    MNU_RIENTR_TRASF.Click = [this] { MNU_RIENTR_TRASF_Click(); };
}

std::string frmMain::CaptionFor(const std::string& version, const std::string& client) {
    std::string caption = "Gestione - PALMARE V" + version;
    if (!client.empty()) caption += " - " + client;
    return caption;
}

void frmMain::MNU_ESCI_Click() { unload(); }

void frmMain::MNU_RIENTR_TRASF_Click() { RientraDatiForm().show(forms::ShowMode::Modal); }

void frmMain::MNU_TRASF_ANNULLA_SCARICO_Click() {
    std::vector<std::string> lines;
    std::int32_t index = 0;
    // A non-zero result leaves without cancelling anything. The index is used as a subscript, so
    // it must lie inside the list: with 3 lines only 0 to 2 pass.
    if (DownloadList::Show(0, index, lines) != 0 || index < 0 || static_cast<std::size_t>(index) >= lines.size()) return;
    const DownloadList::Row row = DownloadList::ReadRow(lines[static_cast<std::size_t>(index)]);
    std::int64_t number = 0;
    if (!DownloadSql::ParseNumber(row.number, number)) return;  // a number comes from the server; anything else is not sent
    if (prompt::MsgBox("Annullare lo scarico: " + row.number + " - " + row.description + " ?",
                       prompt::YesNo | prompt::Question) != prompt::Yes)
        return;
    DownloadList::Cancel(number);
}

void frmMain::MNU_TRASF_DATI_Click() {
    frmTrasfPalm f;
    f.show(forms::ShowMode::Modal);
    f.unload();
}

void frmMain::MDIForm_Load() {
    setCaption(CaptionFor(IniFiles::ReadIniString("AGGIO", "VERSION", "", DataFolder + "/defaults.ini"), ClientName));
    const forms::Geometry g = geometry();
    // Centres the window, in twips: a width of 12000 on a screen 28800 wide gives a left edge of
    // 8400.
    move((forms::Screen::widthTwips() - g.width) / 2, (forms::Screen::heightTwips() - g.height) / 2);
}

void frmMain::MDIForm_Activate() {
    Qlxicli::AttachForm(AppContext().NomeFileLogQlxicli, this);
    modMain::UnloadSplash();
}

// The cancel flag is left untouched, so this handler never holds the window open.
void frmMain::MDIForm_Unload(bool&) { modMain::EndSession(); }

void frmMain::onLoad() { MDIForm_Load(); }
void frmMain::onActivate() { MDIForm_Activate(); }
void frmMain::onUnload(bool& cancel) { MDIForm_Unload(cancel); }

frmMain& MainForm() {
    // Held by pointer and never deleted: a plain static object would be destroyed after Main's
    // QApplication is gone.
    static frmMain* f = new frmMain();  // lives to the end of the run, like the program's windows
    return *f;
}
