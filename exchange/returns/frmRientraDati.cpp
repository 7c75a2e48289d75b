#include "exchange/returns/frmRientraDati.h"

#include <QFont>
#include <QLabel>

#include "foundation/files/ProgramFolders.h"
#include "platform/forms/Screen.h"
#include "platform/forms/WindowStyle.h"
#include "platform/process/Process.h"

frmRientraDati::frmRientraDati()
    : Form("frmRientraDati", {.caption = "Rientro dati PALMARE", .at = {0, 0, 7560, 3780}}) {
    forms::fixedDialog(*this);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&cmbmemoria, &cmdTrasf, &chkAggSW}) Frame1.hold(*c);
    QFont bold("Arial", 12, QFont::Bold);
    auto& current = static_cast<QLabel&>(lblcurrop.widget());
    current.setFont(bold);
    current.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    static_cast<QLabel&>(Label2.widget()).setFont(bold);
    // The return and the upload of earlier returns come with the handheld return.
    Command1.Click = [this] { Command1_Click(); };
    Command3.Click = [this] { Command3_Click(); };
}

std::string frmRientraDati::CardRoot() const {
    return cmbmemoria.listIndex() == 0 ? "\\Scheda di memoria\\" : "\\Scheda di memoria2\\";
}

void frmRientraDati::Command1_Click() { unload(); }

void frmRientraDati::Command3_Click() { process::OpenDocument(DataFolder + "/tmp/palmare"); }

// The list's designed entries (an unload empties the list, every load puts them back) and the
// window in the middle of the screen.
void frmRientraDati::onLoad() {
    cmbmemoria.addItem("Memoria principale (compact flash)");
    cmbmemoria.addItem("Seconda memoria (SD)");
    const forms::Geometry g = geometry();
    move((forms::Screen::widthTwips() - g.width) / 2, (forms::Screen::heightTwips() - g.height) / 2);
}

void frmRientraDati::resetMembers() {
    numrientro = 0;
    ReceiptLineCount = 0;
    ReceiptY = 0;
    BarcodeImageCount = 0;
    ReceiptDownloadNumber = 0;
    ReceiptProvince.clear();
    barcodeLoaded_ = false;
}

frmRientraDati& RientraDatiForm() {
    static frmRientraDati* f = new frmRientraDati();  // lives to the end of the run, like the program's windows
    return *f;
}
