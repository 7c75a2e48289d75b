/*
 * Declares the dialog that adds a house number: the street comes from a search form it borrows,
 * the number from a text box, and write_ sends the statement built from both. The same write_ is
 * asked before the window closes.
 */
#pragma once
// Inserts a house number of a street into KEBOCIVI (stored in upper case); the server gives its
// key and dates. Created for each opening; the fields stay after an insert.
#include "editor/streets/RegisterWrite.h"
#include "editor/streets/StepGuide.h"
#include "editor/streets/frmFltStrada.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

class frmInsCivico : public forms::Form {
public:
    explicit frmInsCivico(frmFltStrada& search);

    std::string InsertSql() const;
    void cmdInsCivi_Click();
    void cmdStrada_Click();

    // The position of a text here is the number given to HighlightStep, 0 to 3, so a new or moved
    // step changes those calls too.
    StepGuide steps{*this,
                    {"Selezionare una strada", "Inserire il numero civico", "Premere 'inserisci civico'",
                     "Inserimento terminato"},
                    120, 120, 6240};
    forms::Label lblStrada{*this, "lblStrada", {.at = {120, 2400, 1500, 255}, .caption = "Strada:"}};
    // Locked, because the text is only for show: the tag holds the street's key, which a typed
    // name could not supply.
    forms::TextBox txtStrada{*this, "txtStrada", {.at = {1680, 2370, 3900, 315}, .locked = true}};
    forms::CommandButton cmdStrada{*this, "cmdStrada", {.at = {5640, 2370, 375, 315}, .caption = "..."}};
    forms::Label lblCivico{*this, "lblCivico", {.at = {120, 2790, 1500, 255}, .caption = "Numero civico"}};
    forms::TextBox txtCivico{*this, "txtCivico", {.at = {1680, 2760, 1200, 315}}};
    forms::CommandButton cmdInsCivi{*this, "cmdInsCivi", {.at = {4200, 2730, 1815, 375}, .caption = "Inserisci civico", .isDefault = true}};

protected:
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;

private:
    // Borrowed from the caller, so it has to outlive this form.
    frmFltStrada& search_;
    // Declared below the controls whose addresses it takes, so they are built before it and
    // destroyed after it. The hex escapes are the UTF-8 bytes of à and è; a hex digit right after
    // one would be read as part of it.
    RegisterWrite write_{{&cmdStrada, &txtCivico},
                         {"il civico potrebbe essere gi\xC3\xA0 stato inserito.",
                          "Premere di nuovo 'Inserisci civico' per saperlo: il civico non verr\xC3\xA0 inserito due volte.",
                          "Il server conferma l'inserimento: il civico \xC3\xA8 registrato una volta sola."}};
};
