#pragma once
// The municipality picker of the GIS utility library: a dialog over the local lookup database
// (tabelle.mdb) in which the person chooses a province and a municipality and may give a sheet.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace lugisuti {

// The picker dialog, fixed in size with its lists inside it. Its lists are PROVINCIE and COMUNI
// of the database select_comune reads; an open list is as wide as its longest name.
class ComunePicker : public forms::Form {
public:
    ComunePicker();

    // Before the show: the initial choice (ISTAT codes, 0 for none; the sheet).
    std::int32_t initialProvince = 0;
    std::int32_t initialComune = 0;
    std::string initialSheet;

    // After the show: true when the person confirmed a municipality.
    bool confirmed = false;
    std::int32_t province = 0;
    std::int32_t comune = 0;
    std::string provinceAbbreviation;
    std::string nationalCode;
    std::string sheet;

    forms::Label lblProvincia{*this, "lblProvincia", {.at = {120, 120, 1500, 255}, .caption = "Provincia:"}};
    forms::ComboBox cboProvincia{*this, "cboProvincia", {.at = {1680, 90, 3135, 315}}};
    forms::Label lblComune{*this, "lblComune", {.at = {120, 570, 1500, 255}, .caption = "Comune:"}};
    forms::ComboBox cboComune{*this, "cboComune", {.at = {1680, 540, 3135, 315}}};
    forms::Label lblFoglio{*this, "lblFoglio", {.at = {120, 1020, 1500, 255}, .caption = "Foglio:"}};
    forms::TextBox txtFoglio{*this, "txtFoglio", {.at = {1680, 990, 1200, 315}, .maxLength = 10}};
    forms::CommandButton cmdOK{*this, "cmdOK", {.at = {2280, 1560, 1215, 375}, .caption = "OK", .isDefault = true}};
    forms::CommandButton cmdCancel{
        *this, "cmdCancel", {.at = {3600, 1560, 1215, 375}, .caption = "Annulla", .isCancel = true}};

    // The handlers, callable without a display.
    void ProvinceChosen();
    void ComuneChosen();
    void Confirm();

protected:
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void resetMembers() override;

private:
    struct Comune {
        std::int32_t istatc;
        std::string nationalCode;
    };
    std::vector<std::string> abbreviations_;  // by province item
    std::vector<Comune> comuni_;              // by municipality item
    void fillComuni(std::int32_t province);
};

// The library's picker: the two ISTAT codes (in the initial choice, out the chosen one), three
// text buffers it fills with NUL-terminated texts within their lengths (province abbreviation,
// national code, sheet; the sheet buffer's own text is the initial sheet), the mode and the
// database path. 0 when the person confirmed; 1 when cancelled; 2 when the database cannot be
// read.
std::int32_t select_comune(std::int32_t& province, std::int32_t& comune, std::string& codeBuffer,
                           std::string& nationalBuffer, std::string& sheetBuffer, std::int32_t mode,
                           const std::string& databasePath);

// Pads the buffers, shows the picker and, on a confirmed choice (result 0), cuts each buffer
// before its first NUL. Another result leaves the buffers as the library left them.
std::int32_t PickComune(std::int32_t& province, std::int32_t& comune, std::string& codeBuffer,
                        std::string& nationalBuffer, std::string& sheetText, std::int32_t mode,
                        const std::string& databasePath);

}  // namespace lugisuti
