#pragma once
// The territory window "Territorio": three tabs, each a tree loaded one level at a time as the
// person opens it, with its toolbar: "Gis" (provinces, comuni, sheets and parcels of the whole
// country, optionally of one region), "Elenco lavorazione" (the parcels and units of the work list
// chosen in the version strip, optionally only those not worked or with a kind-7 anomaly) and
// "Lavorazioni catastali" (the parcels of the pending transformations, generated or generating).
// "add" puts the selected parcel, or every parcel of the selected sheet, on the parcel stack.
// The window stays loaded for the whole run; closing it, or activating another child, hides it.
//
//     TerritoryWindow().InitElenco(1);   // rebuild the work-list tree
//     TerritoryWindow().show();
#include <cstdint>
#include <string>
#include <vector>

#include "editor/territory/TreeLoading.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/OptionButton.h"
#include "platform/forms/TabStrip.h"
#include "platform/forms/Toolbar.h"
#include "platform/forms/TreeView.h"

class frmItalia : public forms::Form {
public:
    frmItalia();

    void InitElenco(std::int32_t what);
    void CaricaAlberoNav(const std::string& key);
    // False when the server could not be read: PARTFOG is then left empty.
    bool CaricaParticelleFoglio(std::string& codNazionale, std::int32_t& tavola);
    void CaricaAlberoElenco(const std::string& key);
    void CaricaAlberoFraz(const std::string& key);
    void AggiungiAlloStack(forms::TreeView& tree);
    void ScegliRegione();
    void CercaParticella();
    static std::string SuffissoStato(std::int32_t& stack, std::int32_t& toWork);

    void Toolbar1_ButtonClick(forms::ToolbarButton& button);
    void Toolbar2_ButtonClick(forms::ToolbarButton& button);
    void Toolbar3_ButtonClick(forms::ToolbarButton& button);
    // MouseDown on a tree: the node under the pointer sets the buttons of that tab's toolbar.
    void Tree_MouseDown(forms::TreeView& tree, int x, int y);
    // The tree's buttons for node `n` (null: none under the pointer), by mouse or by keys.
    void SetTreeButtons(forms::TreeView& tree, forms::Node* n);

    // The sheet state of each tree (0 navigation, 1 work list, 2 transformations).
    const SheetState& Sheet(int tree) const { return sheets_[tree]; }

    forms::TabStrip SSTab1{*this, "SSTab1", {.at = {120, 120, 6600, 7200},
                                             .tabs = {"Gis", "Elenco lavorazione", "Lavorazioni catastali"}}};
    forms::Frame Frame1{*this, "Frame1", {.at = {60, 60, 6300, 420}, .border = false}};
    forms::Frame Frame2{*this, "Frame2", {.at = {60, 60, 6300, 420}, .border = false}};
    forms::Frame Frame3{*this, "Frame3", {.at = {60, 60, 6300, 420}, .border = false}};
    forms::Toolbar Toolbar1;
    forms::Toolbar Toolbar2;
    forms::Toolbar Toolbar3;
    forms::OptionButton optGenerate{*this, "optGenerate", {.at = {1800, 60, 1300, 300}, .caption = "Generate", .value = true}};
    forms::OptionButton OptGeneratrici{*this, "OptGeneratrici", {.at = {3180, 60, 1500, 300}, .caption = "Generatrici"}};
    forms::TreeView TreeViewNav;
    forms::TreeView TreeViewElenco;
    forms::TreeView TreeViewFraz;

protected:
    void onLoad() override;
    void onActivate() override;
    void onDeactivate() override;
    void onResize() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    // The sheet step of the three loaders: the previous sheet's parcels removed, its placeholder
    // back, its mark cleared and the node collapsed; then the state is forgotten.
    void dropSheet(forms::TreeView& tree, SheetState& state);
    // The toolbar of a tree's tab.
    forms::Toolbar& toolbarOf(const forms::TreeView& tree);
    void TreeKeys(forms::TreeView& tree);
    SheetState sheets_[3];
};

// The one territory window of the run, created on first use.
frmItalia& TerritoryWindow();
