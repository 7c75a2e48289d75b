#pragma once
// The house-number search and picker: the current house numbers of one street in KEBOCIVI,
// optionally only one number. Loaded once, hidden between uses. In selection mode
// (SelezionaCivico = 1) a double click hands the house number back; a close gives Selezionata 0.
// A caller may preset the street (tag, then text of txtStrada) and call cmdFind_Click before the show.
#include <cstdint>
#include <string>

#include "editor/streets/StepGuide.h"
#include "editor/streets/frmFltStrada.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"

class frmFltCivi : public forms::Form {
public:
    explicit frmFltCivi(frmFltStrada& search);

    std::uint8_t SelezionaCivico = 0;
    std::int32_t Selezionata = 0;
    std::int32_t PkidStrada = 0;
    std::string DescrizioneStrada;
    std::string DescrizioneCivico;

    void cmdFind_Click();
    void cmdStrada_Click();
    std::string SearchSql() const;
    // Adds one row per line of the transit file: PKID_CIVI, a comma, then CIVICO (the rest).
    void FillFromTransit();

    StepGuide steps{*this,
                    {"Selezionare una strada e opzionalmente il numero civico", "Premere 'Trova civico'",
                     "Selezionarla dall'elenco facendo doppio click"},
                    120, 120, 6240};
    forms::Label lblStrada{*this, "lblStrada", {.at = {120, 1860, 1500, 255}, .caption = "Strada:"}};
    forms::TextBox txtStrada{*this, "txtStrada", {.at = {1680, 1830, 3900, 315}, .locked = true}};
    forms::CommandButton cmdStrada{*this, "cmdStrada", {.at = {5640, 1830, 375, 315}, .caption = "..."}};
    forms::Label lblCivico{*this, "lblCivico", {.at = {120, 2250, 1500, 255}, .caption = "Numero civico"}};
    forms::TextBox txtCivico{*this, "txtCivico", {.at = {1680, 2220, 1200, 315}}};
    forms::CommandButton cmdFind{*this, "cmdFind", {.at = {4200, 2190, 1815, 375}, .caption = "Trova civico", .isDefault = true}};
    forms::ListView ListaCivici{*this, "ListaCivici", {.at = {120, 2700, 6240, 3000}}};

protected:
    void onLoad() override;
    void onActivate() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;

private:
    void doubleClicked();
    frmFltStrada& search_;
};
