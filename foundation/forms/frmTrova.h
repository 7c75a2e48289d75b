#pragma once
// The municipality finder: finds a province and municipality in TABCOM by description, by ISTAT
// codes or by national code, with an optional sheet; returns the codes (codes-only setup) or opens
// the navigation tree at the found nodes (tree setup). The last search is kept in defaults.ini.
#include <string>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/TreeView.h"
#include "platform/localdb/LocalDb.h"

class frmTrova : public forms::Form {
public:
    frmTrova();

    bool GetOnlyEstremi = false;
    bool aborted = false;
    forms::TreeView* TreeRef = nullptr;

    void TrovaIstat();
    void trovaCf();
    void trovaCodfisc();

    // The captions beside the boxes.
    forms::Label lblTitProv{*this, "lblTitProv", {.at = {120, 150, 2250, 270}, .caption = "Descrizione provincia:"}};
    forms::Label lblTitComu{*this, "lblTitComu", {.at = {120, 510, 2250, 270}, .caption = "Descrizione comune:"}};
    forms::Label lblTitIstp{*this, "lblTitIstp", {.at = {120, 870, 2250, 270}, .caption = "ISTATP:"}};
    forms::Label lblTitIstc{*this, "lblTitIstc", {.at = {3150, 870, 1000, 270}, .caption = "ISTATC:"}};
    forms::Label lblTitCf{*this, "lblTitCf", {.at = {120, 1230, 2250, 270}, .caption = "Codice Nazionale:"}};
    forms::Label lblTitFoglio{*this, "lblTitFoglio", {.at = {3300, 1230, 850, 270}, .caption = "Foglio:"}};
    forms::Label lblTrovati{*this, "lblTrovati", {.at = {120, 1950, 2250, 270}, .caption = "Trovati:"}};
    forms::TextBox Prov{*this, "Prov", {.at = {2400, 120, 3000, 300}, .maxLength = 50}};
    forms::TextBox Comu{*this, "Comu", {.at = {2400, 480, 3000, 300}, .maxLength = 50}};
    forms::TextBox ISTP{*this, "ISTP", {.at = {2400, 840, 600, 300}, .maxLength = 3}};
    forms::TextBox ISTC{*this, "ISTC", {.at = {4200, 840, 600, 300}, .maxLength = 3}};
    forms::TextBox CF{*this, "CF", {.at = {2400, 1200, 800, 300}, .maxLength = 4}};
    forms::TextBox txtFoglio{*this, "txtFoglio", {.at = {4200, 1200, 800, 300}, .maxLength = 4}};
    forms::CommandButton Lastseek{*this, "Lastseek", {.at = {4000, 1560, 1400, 330}, .caption = "Ultima ricerca"}};
    forms::Label lblProv{*this, "lblProv", {.at = {2400, 1950, 3000, 270}}};
    forms::Label lblComu{*this, "lblComu", {.at = {2400, 2280, 3000, 270}}};
    forms::Label NonTrovato{*this, "NonTrovato", {.at = {120, 2640, 1500, 270}, .caption = "Non trovato", .visible = false}};
    forms::CommandButton Command1{*this, "Command1", {.at = {2400, 3000, 1300, 390}, .caption = "Trova", .isDefault = true}};
    forms::CommandButton Command2{*this, "Command2", {.at = {4000, 3000, 1300, 390}, .caption = "Annulla", .isCancel = true}};

protected:
    void onLoad() override;
    void resetMembers() override;

private:
    void foundMunicipality(localdb::Recordset& rs);
    void setCfQuiet(const std::string& text);
    void confirmCodesOnly();
    void confirmTree();
    void lastSeek();
    bool searching_ = false;  // a search writes CF
};
