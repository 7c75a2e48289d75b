/*
 * Takes a street from the shared search and a typed house number, and sends them as one INSERT.
 * The street's key waits in the tag of txtStrada, where both the check and the statement read it.
 * The outcome of the send decides whether a message or the last step of the guide follows.
 */
#include "editor/streets/frmInsCivico.h"

#include "editor/streets/RegisterInput.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

frmInsCivico::frmInsCivico(frmFltStrada& search)
    : Form("frmInsCivico", {.caption = "Inserimento civico", .at = {0, 0, 6600, 3600}}), search_(search) {
    forms::fixedDialog(*this);
    // Steps count from 0. Editing the number after an insert moves the guide from step 3 back to
    // 2, ready for the next one.
    txtCivico.Change = [this] { steps.HighlightStep(2); };
    cmdStrada.Click = [this] { cmdStrada_Click(); };
    cmdInsCivi.Click = [this] { cmdInsCivi_Click(); };
}

void frmInsCivico::onLoad() {
    openRegisterDialog(*this);
    steps.HighlightStep(0);
}

// The window stays open for as long as write_ does not allow the close.
void frmInsCivico::onQueryUnload(forms::UnloadMode, bool& cancel) { cancel = !write_.mayClose(); }

void frmInsCivico::onUnload(bool&) { closeRegisterDialog(*this); }

void frmInsCivico::cmdStrada_Click() {
    if (pickStreetInto(search_, txtStrada)) steps.HighlightStep(1);
}

std::string frmInsCivico::InsertSql() const {
    // With street 1234 and 12/a typed, the values are 1234, 12/A and the current user.
    return "INSERT INTO KEBOCIVI (PKID_STRA,CIVICO,UTENTE) VALUES (" +
           UtilityVarie::SqlNumber(core::Variant(txtStrada.tag())) + "," +
           SqlLiteral::BatchText(upperText(txtCivico.text())) + "," + SqlLiteral::BatchText(CurrentUser) + ")";
}

void frmInsCivico::cmdInsCivi_Click() {
    if (txtStrada.tag().empty()) return refuse("Selezionare una strada!", cmdStrada);
    if (txtCivico.text().empty()) return refuse("Inserire il civico!", txtCivico);
    if (!SqlLiteral::CanTravel(txtCivico.text())) return refuse(SqlLiteral::kMarkRefused, txtCivico);
    const RegisterWrite::Outcome outcome = write_.send(InsertSql());
    // An Unknown outcome gets no message here and leaves the step as it is.
    if (outcome == RegisterWrite::Outcome::Refused)
        prompt::MsgBox("Riprovare l'inserimento.", prompt::Information, "Inserimento fallito!");
    if (outcome == RegisterWrite::Outcome::Done) steps.HighlightStep(3);
}
