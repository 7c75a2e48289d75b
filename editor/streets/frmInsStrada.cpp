/*
 * Collects municipality, prefix, name, type and an optional number, checks them and sends them as
 * one INSERT for a new street. The municipality's code sits in the tag of txtComu, its readable
 * form in the text. What is sent is built from the fields at the moment of the press, in upper
 * case and trimmed for prefix and name.
 */
#include "editor/streets/frmInsStrada.h"

#include <QString>

#include "editor/streets/RegisterInput.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

frmInsStrada::frmInsStrada() : Form("frmInsStrada", {.caption = "InserimentoStrada", .at = {0, 0, 7800, 5940}}) {
    forms::fixedDialog(*this);
    cmdComu.Click = [this] { chooseMunicipality(); };
    txtPref.Change = [this] {
        steps.HighlightStep(2);
        UtilityVarie::UpperCaseTextBox(txtPref.edit());
    };
    txtDesc.Change = [this] {
        steps.HighlightStep(3);
        UtilityVarie::UpperCaseTextBox(txtDesc.edit());
    };
    limitStreetName(txtDesc);
    // The disabled check box only mirrors the number field: ticked while it is empty, cleared as
    // soon as a number is typed.
    txtNumero.Change = [this] { chkGenAuto.setValue(txtNumero.text().empty() ? 1 : 0); };
    cmdInserisciStrada.Click = [this] { cmdInserisciStrada_Click(); };
}

void frmInsStrada::onLoad() {
    openRegisterDialog(*this);
    steps.HighlightStep(0);
    FillStreetTypes(CmbTipoStr);
    // The first type is chosen at once. Unlike the search, this form adds no empty entry, since a
    // new street is sent with a type.
    CmbTipoStr.setListIndex(0);
}

void frmInsStrada::onQueryUnload(forms::UnloadMode, bool& cancel) { cancel = !write_.mayClose(); }

void frmInsStrada::onUnload(bool&) { closeRegisterDialog(*this); }

void frmInsStrada::chooseMunicipality() {
    const std::optional<std::string> code = askMunicipality();
    // No value keeps the municipality chosen before; only an empty code clears it.
    if (!code) return;
    // A confirmation that names no municipality (a province alone) leaves none: the save asks.
    if (code->empty()) {
        txtComu.setText("");
        txtComu.setTag("");
        steps.HighlightStep(0);
        return;
    }
    txtComu.setText(*code + " - " + GestTabelle::LeggiNomeComune(*code));
    txtComu.setTag(*code);
    steps.HighlightStep(1);
}

std::string frmInsStrada::InsertSql() const {
    std::string columns = "PREFISSO,NOME,COD_NAZIONALE,UTENTE,TIPO";
    std::string values = SqlLiteral::BatchText(trimmedText(upperText(txtPref.text()))) + "," +
                         SqlLiteral::BatchText(trimmedText(upperText(txtDesc.text()))) + "," + SqlLiteral::BatchText(txtComu.tag()) +
                         "," + SqlLiteral::BatchText(CurrentUser) + "," +
                         SqlLiteral::BatchText(CmbTipoStr.text().substr(0, 2));
    // Without a number the column is left out altogether, not sent as an empty text, so that the
    // server assigns one.
    if (!txtNumero.text().empty()) {
        columns += ",NUMERO";
        values += "," + SqlLiteral::BatchText(txtNumero.text());
    }
    return "INSERT INTO KEBODSTR (" + columns + ") VALUES (" + values + ")";
}

void frmInsStrada::cmdInserisciStrada_Click() {
    if (txtComu.tag().empty()) return refuse("Selezionare il comune!", cmdComu);
    // Blanks alone are no prefix and no name: the statement sends neither with its blanks.
    if (trimmedText(txtPref.text()).empty()) return refuse("Inserire il prefisso!", txtPref);
    if (trimmedText(txtDesc.text()).empty()) return refuse("Inserire la denominazione!", txtDesc);
    // The trimmed number is written back before the statement is built: blanks alone become empty,
    // and InsertSql then leaves NUMERO out.
    txtNumero.setText(trimmedText(txtNumero.text()));
    // Only the typed texts need this check; the municipality and the type come from choices.
    for (forms::TextBox* box : {&txtPref, &txtDesc, &txtNumero})
        if (!SqlLiteral::CanTravel(box->text())) return refuse(SqlLiteral::kMarkRefused, *box);
    const RegisterWrite::Outcome outcome = write_.send(InsertSql());
    if (outcome == RegisterWrite::Outcome::Refused)
        prompt::MsgBox("Riprovare l'inserimento.", prompt::Information, "Inserimento fallito!");
    // The guide reaches its last step only on a confirmed insert; after any other outcome it stays
    // where it was.
    if (outcome == RegisterWrite::Outcome::Done) steps.HighlightStep(4);
}
