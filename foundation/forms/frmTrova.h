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

    forms::TextBox Prov{*this, "Prov", {.at = {1800, 120, 3000, 300}, .maxLength = 50}};
    forms::TextBox Comu{*this, "Comu", {.at = {1800, 480, 3000, 300}, .maxLength = 50}};
    forms::TextBox ISTP{*this, "ISTP", {.at = {1800, 840, 600, 300}, .maxLength = 3}};
    forms::TextBox ISTC{*this, "ISTC", {.at = {3600, 840, 600, 300}, .maxLength = 3}};
    forms::TextBox CF{*this, "CF", {.at = {1800, 1200, 800, 300}, .maxLength = 4}};
    forms::TextBox txtFoglio{*this, "txtFoglio", {.at = {3600, 1200, 800, 300}, .maxLength = 4}};
    forms::CommandButton Lastseek{*this, "Lastseek", {.at = {3400, 1560, 1400, 330}, .caption = "Ultima ricerca"}};
    forms::Label lblProv{*this, "lblProv", {.at = {1800, 1950, 3000, 270}}};
    forms::Label lblComu{*this, "lblComu", {.at = {1800, 2280, 3000, 270}}};
    forms::Label NonTrovato{*this, "NonTrovato", {.at = {120, 2640, 1500, 270}, .caption = "Non trovato", .visible = false}};
    forms::CommandButton Command1{*this, "Command1", {.at = {1800, 3000, 1300, 390}, .caption = "Trova", .isDefault = true}};
    forms::CommandButton Command2{*this, "Command2", {.at = {3400, 3000, 1300, 390}, .caption = "Annulla"}};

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
