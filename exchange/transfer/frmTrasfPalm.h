#pragma once
// The transfer window "Trasferisci al PALMARE": takes a new download number when it opens, lets the
// person choose a work list and its comuni or sheets (the territory selector), builds the download
// ("Scarica dati") and sends the package to the handheld. While a build runs the window's other
// commands and its close are held back. "Invia dati al palmare" copies the package of the last
// complete build (of this opening or an earlier one, while its transit database is there) to the
// chosen card, after the handheld software update, and stops at the first copy that fails; when
// that package is not the download the window shows, the window and the size question name it.
//
//     frmTrasfPalm f;
//     f.show(forms::ShowMode::Modal);   // the main window's "Trasferisci dati"
//     f.unload();
#include <cstdint>
#include <string>

#include "exchange/maps/MapPackage.h"
#include "exchange/transfer/frmItalia.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/ListBox.h"

class frmTrasfPalm : public forms::Form {
public:
    frmTrasfPalm();

    // The number of an earlier download to build again; empty for a new download.
    std::string replicascarico;

    void cmdSel_Click();
    void cmdScarica_Click();
    void CmdAnnulla_Click();
    void cmdTrasf_Click();
    // Shows the package size and asks; true when the person answers Yes. The question names the
    // package when it is not the download the window shows.
    bool ConfirmPackageSize();
    // The package that goes to the card ("scarico 1001 (Prova)") when it is not the download the
    // window shows; empty when it is, or when there is none.
    std::string OtherPackage() const;

    // The download number of the last build of this opening whose package is complete; 0 when none.
    std::int64_t completeDownload() const { return completeDownload_; }
    bool building() const { return building_; }
    const std::string& numscarico() const { return numscarico_; }

    forms::Frame fraCodice{*this, "fraCodice", {.at = {120, 60, 7750, 600}, .caption = "Codice scarico"}};
    forms::Label lblCodScarico{*this, "lblCodScarico", {.at = {120, 240, 1000, 270}, .caption = "0"}};
    // The package "Invia dati al palmare" sends, when it is not the download shown beside it; a
    // long description is cut to the label's width (the send question names it whole).
    forms::Label lblPacchetto{*this, "lblPacchetto", {.at = {1200, 240, 6430, 270}, .foreColor = 0x0000C0,
        .visible = false}};

    forms::Frame fraDominio{*this, "fraDominio", {.at = {120, 720, 7750, 5300}, .caption = "Dominio caricamento"}};
    forms::CommandButton cmdSel{*this, "cmdSel", {.at = {120, 270, 3400, 375}, .caption = "Seleziona provincia/comune/foglio"}};
    forms::Label lblelenco{*this, "lblelenco", {.at = {3600, 330, 4000, 270}}};
    forms::ListBox lstFatti{*this, "lstFatti", {.at = {120, 720, 7510, 1500}}};
    forms::Label Label1{*this, "Label1", {.at = {120, 2330, 1200, 270}, .caption = "Descrizione:"}};
    forms::TextBox txtDescr{*this, "txtDescr", {.at = {1350, 2300, 6280, 300}}};
    forms::Frame fraFoto{*this, "fraFoto", {.at = {120, 2700, 7510, 700}, .caption = "Ortofoto di sfondo"}};
    forms::Label Label3{*this, "Label3", {.at = {120, 330, 1200, 270}, .caption = "Qualit\xC3\xA0 foto:"}};
    forms::TextBox txtQualita{*this, "txtQualita", {.at = {1350, 300, 500, 300}, .text = "30"}};
    forms::Label Label4{*this, "Label4", {.at = {1900, 330, 5550, 270},
        .caption = "%     (100% = massima qualit\xC3\xA0, 0% = non scaricare la foto)"}};
    forms::CommandButton cmdScarica{*this, "cmdScarica", {.at = {120, 3550, 2000, 420}, .caption = "Scarica dati"}};
    forms::Label Label2{*this, "Label2", {.at = {2300, 3625, 2500, 270}, .caption = "Attendere prego...",
        .foreColor = 0x0000FF, .visible = false}};
    forms::Label lblcurrop{*this, "lblcurrop", {.at = {120, 4100, 7510, 540}, .foreColor = 0x800000}};

    forms::Frame fraTrasf{*this, "fraTrasf", {.at = {120, 6140, 7750, 840}, .caption = "Trasferimento"}};
    forms::ComboBox cmbmemoria{*this, "cmbmemoria", {.at = {120, 330, 4400, 315}}};
    forms::CheckBox chkAggSW{*this, "chkAggSW", {.at = {120, 330, 3000, 270}, .caption = "Aggiorna il software sul palmare",
        .value = 1, .visible = false}};
    forms::CommandButton cmdTrasf{*this, "cmdTrasf", {.at = {5350, 270, 2280, 420}, .caption = "Invia dati al palmare"}};

    forms::CommandButton CmdAnnulla{*this, "CmdAnnulla", {.at = {5870, 7100, 2000, 420}, .caption = "Annulla scarico"}};

    frmItalia italia;

protected:
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void resetMembers() override;

private:
    // The map files of one comune of the current build.
    maps::MapPackageResult DownloadComuneMaps(const std::string& code);
    void showProgress(const std::string& text);
    // cmdSel and cmdTrasf follow the number shown; CmdAnnulla is held back while a build runs.
    void setCommands();
    // lblPacchetto names OtherPackage(), hidden when it is empty.
    void showPackageToSend();

    std::string numscarico_;
    std::int64_t completeDownload_ = 0;
    bool building_ = false;
    bool sending_ = false;
};
