#pragma once
// Vestrum's main window "Catasto urbano": an MDI frame holding the standing windows of the run
// (pickers, parcel stack, status strip, value input) with the parcel stack docked at the left and
// the status strip at the bottom. It receives a second start's command line, puts the command-line
// parcel on the stack at its first activation, and carries the menus: street and house-number
// register, their logical deletion, and the cadastral-work page. Unloading it ends the run.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/dialogs/frmInput.h"
#include "editor/dialogs/frmStatus.h"
#include "editor/streets/frmFltCivi.h"
#include "editor/streets/frmFltStrada.h"
#include "foundation/shell/CMsgHook.h"
#include "platform/forms/MdiForm.h"

class frmStackUiu;

class frmMain : public forms::MdiForm {
public:
    frmMain();
    ~frmMain() override;

    // Design sizes of the docked forms that the layout uses while a form is not part of the run.
    static constexpr int kVersioniHeight = 360;

    forms::MenuItem MNU_ESCI{*this, "MNU_ESCI", "&Esci"};
    forms::MenuItem MNU_INSERISCI{*this, "MNU_INSERISCI", "&Inserisci"};
    forms::MenuItem MNU_INSERISCI_STRADA{*this, "MNU_INSERISCI_STRADA", "&Strada", &MNU_INSERISCI};
    forms::MenuItem MNU_INSERISCI_CIVIO{*this, "MNU_INSERISCI_CIVIO", "&Civico", &MNU_INSERISCI};
    forms::MenuItem MNU_INSERISCI_UIU{*this, "MNU_INSERISCI_UIU", "&Unit\xC3\xA0 immobiliare", &MNU_INSERISCI};
    forms::MenuItem MNU_MODIFICA{*this, "MNU_MODIFICA", "&Modifica"};
    forms::MenuItem MNU_MODIFICA_STRADA{*this, "MNU_MODIFICA_STRADA", "&Strada", &MNU_MODIFICA};
    forms::MenuItem MNU_CANCELLA{*this, "MNU_CANCELLA", "&Cancella"};
    forms::MenuItem MNU_CANCELLA_STRADA{*this, "MNU_CANCELLA_STRADA", "&Strada", &MNU_CANCELLA};
    forms::MenuItem MNU_CANCELLA_CIVICO{*this, "MNU_CANCELLA_CIVICO", "&Civico", &MNU_CANCELLA};
    forms::MenuItem MNU_CONSULTA{*this, "MNU_CONSULTA", "C&onsulta"};
    forms::MenuItem MNU_CONSULTA_STRADA{*this, "MNU_CONSULTA_STRADA", "&Strada", &MNU_CONSULTA};
    forms::MenuItem MNU_CONSULTA_CIVICO{*this, "MNU_CONSULTA_CIVICO", "&Civico", &MNU_CONSULTA};
    forms::MenuItem MNU_LAVCAT{*this, "MNU_LAVCAT", "&Lavorazioni catastali"};
    forms::MenuItem MNU_MODIFICA_LAVCAT_INSERT{*this, "MNU_MODIFICA_LAVCAT_INSERT",
                                               "Inserisci lavorazione catastale terreni", &MNU_LAVCAT};
    forms::MenuItem MNU_MODIFICA_LAVCAT_INSERT_URBA{*this, "MNU_MODIFICA_LAVCAT_INSERT_URBA",
                                                    "Inserisci lavorazione catastale urbano", &MNU_LAVCAT};

    // The standing windows (the stack is ParcelStack()); the house-number picker uses the street one.
    frmFltStrada FltStrada;
    frmFltCivi FltCivi{FltStrada};
    frmStatus Status;
    frmInput Input;

    // Docks the strips and panes for the frame's inner size (twips); a step that would give a
    // negative size is left out and the others still run.
    void LayoutChildForms();
    void LayoutChildForms(int scaleWidth, int scaleHeight);
    void AddCommandLineParcel();
    // The unit workspace's hooks into the stack and the windows that come later.
    void WireUnitWorkspace();
    void MsgHook_HookMsg(instance::Hwnd& hwnd, std::int32_t& uMsg, std::intptr_t& wParam, std::intptr_t& lParam,
                         std::intptr_t& retValue);

    void MNU_CANCELLA_CIVICO_Click();
    void MNU_CANCELLA_STRADA_Click();
    void OpenCadastralWorkPage(std::uint8_t kind);

    instance::Hwnd hwnd() const { return hwnd_; }

protected:
    void onLoad() override;
    void onActivate() override;
    void onResize() override;
    // Esci and the close box: unsaved work in the unit workspace is asked for first.
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    // Counts what the deletion touches, asks, then closes the open rows of `tables` in one batch.
    void DeleteLogically(const std::string& countSql, const std::function<std::string(const std::string&)>& linked,
                         const std::vector<std::string>& tables, const std::string& keyTerm, const std::string& done);
    CMsgHook MsgHook;
    instance::Hwnd hwnd_ = 0;
    std::uint8_t firstActivation_ = 0;
};

// The one main window of the run, created on first use.
frmMain& MainForm();
