#pragma once
// The date and time picker: five lists (day, month, year, hour, minutes) that hand the choice
// back as a timestamp YYYYMMDDHHNN00 in Valore.
//
//     frmDataOra f;  f.load();  f.SetDefault(UtilityVarie::GetNowStamp());
//     f.show(forms::ShowMode::Modal);
//     if (!f.Valore.empty()) use(f.Valore);
//     f.unload();
#include <string>

#include "platform/forms/ControlArray.h"
#include "platform/forms/Controls.h"
#include "platform/forms/EditCombo.h"
#include "platform/forms/Form.h"
#include "platform/forms/Shape.h"

class frmDataOra : public forms::Form {
public:
    frmDataOra();

    // "" fills the lists with their first choices; a timestamp presets them.
    void SetDefault(std::string stamp);
    // The year box as text once it loses the focus: whole part, at most 4 digits, zero-padded.
    // A number too large for any value ("1e999") is refused with the box "Anno non valido." and
    // the focus back in the year box; false then.
    bool NormaliseYear();

    std::string Valore;

    forms::ControlArray<forms::Label> lblCampo{*this, "lblCampo", 5, [](int i) {
        static const char* names[] = {"Giorno", "Mese", "Anno", "Ora", "Minuti"};
        static const int lefts[] = {120, 960, 2760, 3840, 4680};
        return forms::LabelDesign{.at = {lefts[i], 120, 800, 255}, .caption = names[i],
                                  .foreColor = forms::vbRGB(0, 0, 255)};
    }};
    forms::ControlArray<forms::Shape> lineCampo{*this, "lineCampo", 5, [](int i) {
        static const int lefts[] = {120, 960, 2760, 3840, 4680};
        return forms::ShapeDesign{.at = {lefts[i], 390, 700, 15}, .fillColor = forms::vbRGB(0, 0, 255)};
    }};
    forms::ComboBox Combo1{*this, "Combo1", {.at = {120, 480, 720, 315}}};
    forms::ComboBox Combo2{*this, "Combo2", {.at = {960, 480, 1680, 315}}};
    forms::EditCombo Combo3{*this, "Combo3", {.at = {2760, 480, 960, 315}}};
    forms::ComboBox Combo4{*this, "Combo4", {.at = {3840, 480, 720, 315}}};
    forms::ComboBox Combo5{*this, "Combo5", {.at = {4680, 480, 720, 315}}};
    forms::CommandButton Command1{*this, "Command1", {.at = {2880, 1080, 1215, 375}, .caption = "&Ok", .isDefault = true}};
    forms::CommandButton Command2{*this, "Command2", {.at = {4200, 1080, 1215, 375}, .caption = "&Annulla", .isCancel = true}};

protected:
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void resetMembers() override { Valore.clear(); }

private:
    void ok();
};
