#include "exchange/shell/frmMain.h"

#include "exchange/returns/frmRientraDati.h"
#include "exchange/shell/modMain.h"
#include "exchange/transfer/frmTrasfPalm.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/forms/Application.h"
#include "platform/forms/Screen.h"

frmMain::frmMain() : MdiForm("frmMain", {.caption = "Gestione - PALMARE", .at = {0, 0, 12000, 9000}}) {
    MNU_ESCI.Click = [this] { MNU_ESCI_Click(); };
    // The jobs come with their own windows.
    MNU_TRASF_ANNULLA_SCARICO.Click = [] { modMain::NotImplemented(); };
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

void frmMain::MNU_TRASF_DATI_Click() {
    frmTrasfPalm f;
    f.cmdTrasf.Click = [] { modMain::NotImplemented(); };  // the copy to the card comes with its own job
    f.show(forms::ShowMode::Modal);
    f.unload();
}

void frmMain::onLoad() {
    setCaption(CaptionFor(IniFiles::ReadIniString("AGGIO", "VERSION", "", DataFolder + "/defaults.ini"), ClientName));
    const forms::Geometry g = geometry();
    move((forms::Screen::widthTwips() - g.width) / 2, (forms::Screen::heightTwips() - g.height) / 2);
}

void frmMain::onActivate() {
    Qlxicli::AttachForm(AppContext().NomeFileLogQlxicli, this);
    modMain::UnloadSplash();
}

void frmMain::onUnload(bool&) { modMain::EndSession(); }

frmMain& MainForm() {
    static frmMain* f = new frmMain();  // lives to the end of the run, like the program's windows
    return *f;
}
