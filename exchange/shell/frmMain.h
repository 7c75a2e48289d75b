#pragma once
// The station's main window "Gestione - PALMARE": an MDI frame whose menus open the jobs.
// Its load sets the caption from the installed version and the client name; every activation
// restarts the HTTP log and takes down the splash; its unload ends the session.
#include <string>

#include "platform/forms/MdiForm.h"

class frmMain : public forms::MdiForm {
public:
    frmMain();

    // "Gestione - PALMARE V" + version, then " - " + client when there is one.
    static std::string CaptionFor(const std::string& version, const std::string& client);

    forms::MenuItem MNU_ESCI{*this, "MNU_ESCI", "&Esci"};
    forms::MenuItem MNU_TRASF{*this, "MNU_TRASF", "Trasferisci al palmare"};
    forms::MenuItem MNU_TRASF_ANNULLA_SCARICO{*this, "MNU_TRASF_ANNULLA_SCARICO", "Annulla uno scarico", &MNU_TRASF};
    forms::MenuItem MNU_TRASF_DATI{*this, "MNU_TRASF_DATI", "Trasferisci dati", &MNU_TRASF};
    forms::MenuItem MNU_RIENTR{*this, "MNU_RIENTR", "Rientro dati su PC"};
    forms::MenuItem MNU_RIENTR_TRASF{*this, "MNU_RIENTR_TRASF", "Trasferici dati", &MNU_RIENTR};

    void MNU_ESCI_Click();
    // "Trasferici dati": the return window, modal.
    void MNU_RIENTR_TRASF_Click();
    // "Annulla uno scarico": the user picks one of their downloads and, after a Yes, its parcels
    // are freed and its record deleted.
    static void MNU_TRASF_ANNULLA_SCARICO_Click();
    // Shows the transfer window modally.
    static void MNU_TRASF_DATI_Click();

    // The window's events, as the note at the top tells them; the framework's hooks call them.
    void MDIForm_Load();
    void MDIForm_Activate();
    void MDIForm_Unload(bool& cancel);

protected:
    void onLoad() override;
    void onActivate() override;
    void onUnload(bool& cancel) override;
};

// The one main window of the run, created on first use.
frmMain& MainForm();
