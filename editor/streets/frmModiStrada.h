#pragma once
// Gives a street a new prefix and name (and maybe type): one batch closes its open row one second
// before the server's now and inserts the new row with the same PKID_STRA from then; the server
// runs the batch as one transaction, so a failure leaves the street as it was. The street comes
// from the street search, which the caller hands over.
#include <functional>
#include <string>

#include "editor/streets/RegisterWrite.h"
#include "editor/streets/StepGuide.h"
#include "editor/streets/frmFltStrada.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

class frmModiStrada : public forms::Form {
public:
    explicit frmModiStrada(frmFltStrada& search);

    // The batch the rename sends for the current fields, dated by the server's clock; prefix and
    // name go without the blanks around them.
    std::string RenameSql() const;
    void cmdAggDati_Click();
    void cmdStrada_Click();

    // This workstation's clock. The rename dates no row by it (the server's clock does), so a
    // clock that is off or put back changes nothing; tests move it to show that.
    static std::function<std::string()>& NowStamp();

    StepGuide steps{*this,
                    {"Selezionare una strada", "Digitare il nuovo prefisso e nome", "Premere aggiorna dati",
                     "Dati modificati"},
                    120, 120, 7440};
    forms::Label lblStrada{*this, "lblStrada", {.at = {120, 2460, 2280, 255}, .caption = "Strada:"}};
    forms::TextBox txtStrada{*this, "txtStrada", {.at = {2460, 2430, 4320, 315}, .locked = true}};
    forms::CommandButton cmdStrada{*this, "cmdStrada", {.at = {6840, 2430, 375, 315}, .caption = "..."}};
    forms::Label lblTipo{*this, "lblTipo", {.at = {120, 2850, 2280, 255}, .caption = "Tipo:"}};
    forms::ComboBox CmbTipoStr{*this, "CmbTipoStr", {.at = {2460, 2820, 3000, 315}}};
    forms::Label lblNumero{*this, "lblNumero", {.at = {120, 3240, 2280, 255}, .caption = "Numero univoco strada:"}};
    forms::TextBox txtNumero{*this, "txtNumero", {.at = {2460, 3210, 1500, 315}, .locked = true}};
    forms::Label lblPrefisso{*this, "lblPrefisso", {.at = {120, 3630, 2280, 255}, .caption = "Nuovo prefisso:"}};
    forms::TextBox txtPrefisso{*this, "txtPrefisso", {.at = {2460, 3600, 3000, 315}}};
    forms::Label lblNewStrada{*this, "lblNewStrada", {.at = {120, 4020, 2280, 255}, .caption = "Nuovo nome:"}};
    forms::TextBox txtNewStrada{*this, "txtNewStrada", {.at = {2460, 3990, 4755, 315}}};
    forms::CommandButton cmdAggDati{*this, "cmdAggDati", {.at = {5400, 4500, 1815, 375}, .caption = "Aggiorna dati", .isDefault = true}};

    // The picked street's municipality.
    std::string ComuneStrada;

protected:
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;
    void resetMembers() override { ComuneStrada.clear(); }

private:
    frmFltStrada& search_;
    // A retry sends the batch built at its own press under the id of the first; the server dates it.
    RegisterWrite write_{{&cmdStrada, &CmbTipoStr, &txtPrefisso, &txtNewStrada},
                         {"la strada potrebbe avere gi\xC3\xA0 il nuovo nome.",
                          "Premere di nuovo 'Aggiorna dati' per saperlo: la modifica non verr\xC3\xA0 registrata due volte.",
                          "Il server conferma la modifica: la strada ha il nuovo nome una volta sola."}};
};
