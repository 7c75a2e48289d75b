#pragma once
// A modal pick list: filled from texts (LoadDataFromVect) or from a local table (LoadData); the
// person picks one entry, or several with Ctrl when the caller allows it. With at most one entry
// the filling answers 1, that entry counts as picked and the dialog need not be shown.
//
//     frmSelTem f;  f.load();  f.SetCaption(caption);
//     if (f.LoadDataFromVect(sheets, n, 0, 0) == 0) f.show(forms::ShowMode::Modal);
//     use(f.RetVal);  f.unload();
// RetVal: from the button every picked identifier followed by "|"; from a double click one
// identifier alone; empty after a close. IdScelto: the tag of the (last) picked entry.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/localdb/LocalDb.h"

class frmSelTem : public forms::Form {
public:
    frmSelTem();

    std::string RetVal;
    std::string IdScelto;

    void SetCaption(const std::string& acapt);
    std::uint8_t LoadDataFromVect(const std::vector<std::string>& VettStr, std::int32_t numstr, std::int32_t AREAEVID,
                                  std::uint8_t multi);
    // Table and column names must be plain names (letters, digits, "_"); others are refused
    // with InvalidProcedureCall.
    std::uint8_t LoadData(localdb::Database& aDb, const std::string& tblname, const std::string& IdField,
                          const std::string& GraphField, std::int32_t AREAEVID, std::uint8_t multi);

    forms::Label Label1{*this, "Label1", {.at = {120, 60, 3960, 255}, .caption = "Click singolo per selezionare un elemento"}};
    forms::Label Label2{*this, "Label2", {.at = {120, 330, 3960, 255}, .caption = "Tasto 'control' = multiselezione"}};
    forms::ListView ListPoligoni{*this, "ListPoligoni", {.at = {120, 660, 3960, 2400}}};
    forms::CommandButton cmdSeleziona{*this, "cmdSeleziona", {.at = {1500, 3180, 1215, 375}, .caption = "Seleziona"}};

protected:
    void onLoad() override;
    void onUnload(bool& cancel) override;
    void onActivate() override;
    void onDeactivate() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void resetMembers() override;

private:
    // Adds an entry unless its key is listed already; true when added.
    bool addEntry(const std::string& id, const std::string& text, const std::string& tag);
    std::uint8_t finish(std::int32_t count, const std::string& last, const std::string& lastTag, std::uint8_t multi);
    void select();
    void doubleClicked();
    std::int32_t areaEvid_ = 0;
};
