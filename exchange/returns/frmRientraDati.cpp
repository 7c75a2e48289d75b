/*
 * Sets up the return window, ties its buttons to their handlers, and holds its simpler commands,
 * its load and reset steps and the access to its single instance. The busy_ flag is shared state:
 * while it is set, closing and opening the receipts folder do nothing.
 */
#include "exchange/returns/frmRientraDati.h"

#include <QFont>
#include <QLabel>

#include "exchange/transfer/CardTransfer.h"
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
    cmdTrasf.Click = [this] { cmdTrasf_Click(); };
    Command2.Click = [this] { Command2_Click(); };
    Command1.Click = [this] { Command1_Click(); };
    Command3.Click = [this] { Command3_Click(); };
}

// The list index alone picks the card, so the order of the entries added in onLoad matters.
std::string frmRientraDati::CardRoot() const { return CardTransfer::CardRoot(cmbmemoria.listIndex()); }

void frmRientraDati::Command1_Click() {
    if (!busy_) unload();
}

void frmRientraDati::Command3_Click() {
    if (!busy_) process::OpenDocument(DataFolder + "/tmp/palmare");
}

// The list's designed entries (an unload empties the list, every load puts them back) and the
// window in the middle of the screen.
void frmRientraDati::onLoad() {
    cmbmemoria.addItem("Memoria principale (compact flash)");
    cmbmemoria.addItem("Seconda memoria (SD)");
    const forms::Geometry g = geometry();
    // Half of the space left over goes on each side: a screen 15360 twips wide and a window of
    // 7560 give a left edge of 3900.
    move((forms::Screen::widthTwips() - g.width) / 2, (forms::Screen::heightTwips() - g.height) / 2);
}

// Puts the return number, the receipt state and the busy flag back to their starting values.
void frmRientraDati::resetMembers() {
    numrientro = 0;
    ReceiptLineCount = 0;
    ReceiptY = 0;
    BarcodeImageCount = 0;
    ReceiptDownloadNumber = 0;
    ReceiptProvince.clear();
    barcodeLoaded_ = false;
    busy_ = false;
}

frmRientraDati& RientraDatiForm() {
    static frmRientraDati* f = new frmRientraDati();  // lives to the end of the run, like the program's windows
    return *f;
}
