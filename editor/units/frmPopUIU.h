#pragma once
// The hidden form that holds the workspace's two pop-up menus: MNU_LAVORAZIONE ("Esegui",
// "Carica documentazione") on the transformation's title and MNU_FILES ("Apri", "Salva con
// nome") on the transformation's document files, with the file the file menu works on. It is
// loaded hidden by the main window and never shown.
//
//     PopUIU().aFileName = path;  PopUIU().MNU_FILES.popup(QCursor::pos());
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/files/CommonDialog.h"
#include "platform/forms/Form.h"
#include "platform/forms/PopupMenu.h"

class frmPopUIU : public forms::Form {
public:
    frmPopUIU();

    std::string aFileName;
    CommonDialog CommonDialog1;
    forms::PopupMenu MNU_LAVORAZIONE{"MNU_LAVORAZIONE"};
    forms::PopupMenu MNU_FILES{"MNU_FILES"};

    // What "Esegui" and "Carica documentazione" run (the workspace's execution and document load).
    std::function<void()> EseguiLavorazione;
    std::function<void(std::uint8_t download)> CaricaDocumentazione;

    void MNU_APRI_Click();
    void MNU_SALVA_Click();
};

// The one hidden menu form of the run.
frmPopUIU& PopUIU();
