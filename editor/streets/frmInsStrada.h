#pragma once
// Inserts a new street of a municipality into KEBODSTR; the server gives its key, its dates and,
// when none is typed, its unique number. Created for each opening; the fields stay after a save.
// The name takes the characters the units' addresses keep (kStreetNameWidth) and says so there.
#include "editor/streets/RegisterWrite.h"
#include "editor/streets/StepGuide.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

class frmInsStrada : public forms::Form {
public:
    frmInsStrada();

    // The statement the save sends for the current fields (prefix and name without the blanks
    // around them).
    std::string InsertSql() const;
    void cmdInserisciStrada_Click();

    StepGuide steps{*this,
                    {"Selezionare un comune", "Inserire il prefisso ex: Via, piazza, ecc...",
                     "Inserire la denominazione della strada", "Premere 'Salva strada'", "Inseriemento completato"},
                    120, 120, 7440};
    forms::Label lblComu{*this, "lblComu", {.at = {120, 3000, 2280, 255}, .caption = "Comune:"}};
    forms::TextBox txtComu{*this, "txtComu", {.at = {2460, 2970, 4320, 315}, .locked = true}};
    forms::CommandButton cmdComu{*this, "cmdComu", {.at = {6840, 2970, 375, 315}, .caption = "..."}};
    forms::Label lblPref{*this, "lblPref", {.at = {120, 3390, 2280, 255}, .caption = "Prefisso:"}};
    forms::TextBox txtPref{*this, "txtPref", {.at = {2460, 3360, 3000, 315}}};
    forms::Label lblDesc{*this, "lblDesc", {.at = {120, 3780, 2280, 255}, .caption = "Denominazione:"}};
    forms::TextBox txtDesc{*this, "txtDesc", {.at = {2460, 3750, 4755, 315}}};
    forms::Label lblTipo{*this, "lblTipo", {.at = {120, 4170, 2280, 255}, .caption = "Tipo:"}};
    forms::ComboBox CmbTipoStr{*this, "CmbTipoStr", {.at = {2460, 4140, 3000, 315}}};
    forms::Label lblNumero{*this, "lblNumero", {.at = {120, 4560, 2280, 255}, .caption = "Numero univoco strada:"}};
    forms::TextBox txtNumero{*this, "txtNumero", {.at = {2460, 4530, 1500, 315}}};
    forms::CheckBox chkGenAuto{*this, "chkGenAuto", {.at = {3960, 4530, 2800, 315}, .caption = "generato automaticamente",
                                                      .value = 1, .enabled = false}};
    forms::CommandButton cmdInserisciStrada{*this, "cmdInserisciStrada",
                                            {.at = {5400, 5040, 1815, 375}, .caption = "Salva strada", .isDefault = true}};

protected:
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;

private:
    void chooseMunicipality();

    RegisterWrite write_{{&cmdComu, &txtPref, &txtDesc, &CmbTipoStr, &txtNumero},
                         {"la strada potrebbe essere gi\xC3\xA0 stata inserita.",
                          "Premere di nuovo 'Salva strada' per saperlo: la strada non verr\xC3\xA0 inserita due volte.",
                          "Il server conferma l'inserimento: la strada \xC3\xA8 registrata una volta sola."}};
};
