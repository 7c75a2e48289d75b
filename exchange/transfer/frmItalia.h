#pragma once
// The territory selector "Territorio" of a download: the person picks a work list and a download
// filter, browses the work list's parcels as a tree of provinces, comuni and sheets loaded one level
// at a time from the server, adds whole comuni ("CO") or sheets ("FO") to the selection, and hands
// the selection to the transfer window with "Conferma selezione". A close from the window menu
// hides the form and hands nothing over. The add buttons follow the tree's node for the keys as
// for the mouse: Enter or Space adds the current comune or sheet.
//
//     frmItalia f;
//     f.owner = &transferWindow;
//     f.show(forms::ShowMode::Modal);
//     f.unload();
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/server/WorkList.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/Toolbar.h"
#include "platform/forms/TreeView.h"

class frmTrasfPalm;

class frmItalia : public forms::Form {
public:
    frmItalia();

    // The window the selection is handed to.
    frmTrasfPalm* owner = nullptr;
    // 1 once the work lists were read in this form's life.
    std::uint8_t ElenchiGiaCaricati = 0;

    void InitElenco(int what);
    void cmdFillElenchi_Click();
    void ExpandTreeNode(const std::string& key);
    void TreeViewElenco_MouseDown(int button, int shift, int x, int y);
    // The keys: a node reached with them sets the buttons as a click on it does; Enter or Space
    // presses the button the current node enables (true when one was pressed).
    void TreeViewElenco_NodeReached(const forms::Node* node);
    bool TreeViewElenco_AddKey();
    void Toolbar2_ButtonClick(forms::ToolbarButton& button);
    void Command1_Click();
    void Command2_Click();
    void cmdSelDone_Click();

    // The condition of the download filter on the work-list parcels.
    static std::string FilterCondition(int filter, const std::string& text1, int onlyLav);
    const std::vector<WorkListRecord>& WorkLists() const { return workLists_; }

    forms::Label lblElenchi{*this, "lblElenchi", {.at = {120, 120, 2400, 270}, .caption = "Elenco di lavorazione:"}};
    forms::ComboBox cmbElenchi{*this, "cmbElenchi", {.at = {120, 390, 5500, 315}, .sorted = true}};
    forms::CommandButton cmdFillElenchi{*this, "cmdFillElenchi", {.at = {5700, 375, 480, 345}, .caption = "..."}};
    forms::Label lblFiltro{*this, "lblFiltro", {.at = {120, 810, 1800, 270}, .caption = "Filtro scarico:"}};
    forms::ComboBox cmbFiltroScarico{*this, "cmbFiltroScarico", {.at = {120, 1080, 3300, 315}}};
    forms::Frame Frame1{*this, "Frame1", {.at = {3600, 810, 2600, 620}, .visible = false, .border = false}};
    forms::Label lblCodice{*this, "lblCodice", {.at = {0, 0, 1500, 270}, .caption = "Codice scarico:"}};
    forms::TextBox Text1{*this, "Text1", {.at = {0, 270, 1300, 315}, .maxLength = 9}};
    forms::CommandButton Command1{*this, "Command1", {.at = {1400, 255, 1100, 345}, .caption = "Filtra"}};
    forms::Label Label4{*this, "Label4", {.at = {120, 1500, 3000, 270}, .caption = "Solo consultazione",
        .foreColor = 0x0000FF, .visible = false}};
    forms::Label Label5{*this, "Label5", {.at = {120, 1500, 3000, 270}, .caption = "Replica scarico",
        .foreColor = 0x0000FF, .visible = false}};
    forms::CheckBox chkOnlyLav{*this, "chkOnlyLav", {.at = {120, 1800, 6000, 270},
        .caption = "Filtra comuni/fogli non riportati a video"}};
    forms::CommandButton Command2{*this, "Command2", {.at = {120, 2130, 3000, 360}, .caption = "Mostra tutti i mie scarichi"}};
    forms::Toolbar Toolbar2;
    forms::TreeView TreeViewElenco;
    forms::CommandButton cmdSelDone{*this, "cmdSelDone", {.at = {120, 5400, 2600, 390}, .caption = "Conferma selezione"}};
    forms::ListBox listasel{*this, "listasel", {.at = {120, 5880, 6060, 1300}}};

    // The close handlers: the close box hides the window, any other unload goes ahead.
    void Form_QueryUnload(bool& cancel, forms::UnloadMode unloadMode);
    void Form_Unload(bool& cancel);

protected:
    void onLoad() override;
    void onActivate() override;
    void onDeactivate() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    void cmbElenchi_Click();
    void cmbFiltroScarico_Click();
    void chkOnlyLav_Click();
    void rebuildAndEmpty();
    // The buttons as a press on `node` sets them; `othersDisable` false leaves them for other nodes.
    void setButtonsFor(const forms::Node* node, bool othersDisable);
    const WorkListRecord& selectedRecord() const;
    std::string selectionLine(const std::string& code, const std::string& sheet) const;

    std::vector<WorkListRecord> workLists_{1};
};
