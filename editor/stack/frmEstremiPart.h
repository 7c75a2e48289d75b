#pragma once
// The identifiers dialog "Estremi catastali": province and municipality chosen with the finder,
// sheet, parcel and sub typed. It starts from the current parcel, else from its previous choice
// in this run, raised by the finder's last municipality search in defaults.ini; the result is
// EstremiScelti (Livello 0 after a cancel). Austro-Hungarian municipalities fix the sheet to 9999.
// A typed sheet or parcel the server does not hold is named, and confirmed only after Yes.
//
//     frmEstremiPart d;  d.load();  d.BeccaDefaults();  d.show(forms::ShowMode::Modal);
//     if (EstremiScelti.Livello == 4) use(EstremiScelti);
//     d.unload();
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

class frmEstremiPart : public forms::Form {
public:
    frmEstremiPart();

    void BeccaDefaults();
    void cmdBrowseProv_Click();
    void inserisci_Click();
    void annulla_Click();

    forms::Label lblProv{*this, "lblProv", {.at = {120, 240, 1100, 255}, .caption = "Provincia:"}};
    forms::TextBox txtProv{*this, "txtProv", {.at = {1320, 210, 3600, 315}, .locked = true}};
    forms::CommandButton cmdBrowseProv{*this, "cmdBrowseProv", {.at = {5040, 210, 495, 315}, .caption = "..."}};
    forms::Label lblComu{*this, "lblComu", {.at = {120, 660, 1100, 255}, .caption = "Comune:"}};
    forms::TextBox txtComu{*this, "txtComu", {.at = {1320, 630, 3600, 315}, .locked = true}};
    forms::CommandButton cmdBrowseComu{*this, "cmdBrowseComu", {.at = {5040, 630, 495, 315}, .caption = "..."}};
    forms::Label lblFoglio{*this, "lblFoglio", {.at = {120, 1080, 1100, 255}, .caption = "Foglio:"}};
    forms::TextBox txtFoglio{*this, "txtFoglio", {.at = {1320, 1050, 900, 315}, .maxLength = 4}};
    forms::Label lblcatau{*this, "lblcatau", {.at = {2340, 1080, 3195, 255}, .visible = false}};
    forms::Label lblPart{*this, "lblPart", {.at = {120, 1500, 1100, 255}, .caption = "Particella:"}};
    forms::TextBox txtparticella{*this, "txtparticella", {.at = {1320, 1470, 1200, 315}, .maxLength = 5}};
    forms::Label lblSlash{*this, "lblSlash", {.at = {2580, 1500, 150, 255}, .caption = "/"}};
    forms::TextBox txtsub{*this, "txtsub", {.at = {2790, 1470, 700, 315}, .text = " ", .maxLength = 3}};
    forms::CommandButton inserisci{*this, "inserisci", {.at = {3000, 2160, 1215, 420}, .caption = "Inserisci", .isDefault = true}};
    forms::CommandButton annulla{*this, "annulla", {.at = {4320, 2160, 1215, 420}, .caption = "Annulla", .isCancel = true}};

protected:
    void onLoad() override;
    void onActivate() override;
    void onDeactivate() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;

private:
    static bool FoglioSulServer(const std::string& code, std::int32_t foglio);
    // Whether the server holds the parcel (its area or a unit of it, at any date); true when that
    // cannot be told (no one signed in, or its read failed and was reported).
    static bool ParticellaSulServer(const std::string& code, std::int32_t foglio, const std::string& particella,
                                    const std::string& sub);
    void MostraEstremi();
    void sheetKey(int& keyAscii);
};
