#pragma once
// The parcel stack "P A R T I C E L L E": the parcels the person works through in one run, docked
// at the left of the main window and kept in part.mdb in the working folder (emptied at every
// start). Parcels arrive through AggiungiParticella (the "add" button with the identifiers dialog,
// the command line, the territory tree, the change-of-parcel transformation); "corr" makes the
// selected one the current parcel and lets the unit workspace load it.
//
//     std::int32_t pk = ParcelStack().AggiungiParticella(code, sheet, parcel, sub, select);
//     ParcelStack().SetCurrentPart(pk);   // ParticellaCorrente = that parcel, Livello 4
//     ParcelStack().InUnaAzione([&] { for (...) ParcelStack().AggiungiParticella(...); });  // one commit
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/forms/Toolbar.h"
#include "platform/localdb/LocalDb.h"

class frmStackUiu : public forms::Form {
public:
    frmStackUiu();

    // The parcel's PKPART, new or found; 0 when the values do not fit the columns (code 4,
    // parcel 1 to 5, sub 3 characters; an empty sub is the single blank), after a message.
    std::int32_t AggiungiParticella(std::string& aCf, std::int32_t& aFo, std::string& aPart, std::string& aSub,
                                    std::uint8_t& Selezionala);
    // One person's action on the stack (a whole tree level, say): what `work` adds is written to
    // part.mdb in one transaction, and the row it selected last is selected when it ends. An error
    // takes the whole action back, rows and list rows, and goes on to the caller. An action inside
    // another is part of it.
    void InUnaAzione(const std::function<void()>& work);
    void SetCurrentPart(std::int32_t& Idp);
    // Selects the row of the current parcel, added when the stack lacks it: after "corr" the
    // workspace may show another parcel than the row pressed (kept work taken back, or its
    // unsaved package kept after No).
    void MostraCorrente();
    void Toolbar1_ButtonClick(forms::ToolbarButton& button);

    // The unit workspace's load of the current parcel, run by "corr" (set by the program's shell).
    std::function<void()> ImpostaEstremiCorrent;

    // The open stack database (tests read it back).
    localdb::Database& db() { return db_; }
    bool dbOpen() const { return dbOpen_ != 0; }

    forms::Toolbar Toolbar1;
    forms::Label LBLPART{*this, "LBLPART", {.at = {60, 420, 3015, 255}, .caption = "P A R T I C E L L E",
                                            .foreColor = 0x000000, .backColor = 0xE0E0E0}};
    forms::ListView listap{*this, "listap", {.at = {60, 720, 3045, 6900}}};

protected:
    void onLoad() override;
    void onResize() override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    void ApriDbParticelle();
    void RimuoviParticella(std::int32_t pk);
    void createSchema();
    void selectRow(const std::string& key);

    localdb::Database db_;
    localdb::Recordset byParcel_;  // PARTICELLE on the index PARTCAT
    std::uint8_t dbOpen_ = 0;
    std::int32_t counter_ = 0;
    std::int32_t lastPk_ = 0;
    forms::ListItem* lastItem_ = nullptr;
    bool inAction_ = false;
    std::vector<std::string> actionRows_;  // list keys added by the running action
    std::string actionSelection_;          // the row it selected last, shown when it ends
};

// The one parcel stack of the run, created on first use.
frmStackUiu& ParcelStack();
