/*
 * Renames a street by closing its open row and adding a new one under the same key, so the old
 * name stays on record. The street search supplies key, municipality, type and number; the person
 * types prefix and name and may change the type. Both statements go out as one batch, and after a
 * confirmed rename the street must be picked again.
 */
#include "editor/streets/frmModiStrada.h"

#include <QComboBox>

#include "editor/streets/RegisterInput.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

std::function<std::string()>& frmModiStrada::NowStamp() {
    // Built at the first call and shared by the whole program: assigning to the returned reference
    // replaces the clock for every later caller.
    static std::function<std::string()> clock = [] { return UtilityVarie::GetNowStamp(); };
    return clock;
}

frmModiStrada::frmModiStrada(frmFltStrada& search)
    : Form("frmModiStrada", {.caption = "Modifica nome strada", .at = {0, 0, 7800, 5400}}), search_(search) {
    forms::fixedDialog(*this);
    cmdStrada.Click = [this] { cmdStrada_Click(); };
    txtNewStrada.Change = [this] {
        steps.HighlightStep(2);
        UtilityVarie::UpperCaseTextBox(txtNewStrada.edit());
    };
    limitStreetName(txtNewStrada);
    txtPrefisso.Change = [this] { UtilityVarie::UpperCaseTextBox(txtPrefisso.edit()); };
    cmdAggDati.Click = [this] { cmdAggDati_Click(); };
}

void frmModiStrada::onLoad() {
    openRegisterDialog(*this);
    steps.HighlightStep(0);
    FillStreetTypes(CmbTipoStr);
}

void frmModiStrada::onQueryUnload(forms::UnloadMode, bool& cancel) { cancel = !write_.mayClose(); }

void frmModiStrada::onUnload(bool&) { closeRegisterDialog(*this); }

void frmModiStrada::cmdStrada_Click() {
    // A pick that fails leaves all fields as they were.
    if (!pickStreetInto(search_, txtStrada)) return;
    ComuneStrada = search_.ComuneStrada;
    // Type and number start from the picked street, because the new row carries them as well: left
    // alone, they pass on unchanged.
    UtilityVarie::SelectComboByPrefix(CmbTipoStr.combo(), search_.TipoStrada);
    txtNumero.setText(search_.NumeroStrada);
    steps.HighlightStep(1);
}

std::string frmModiStrada::RenameSql() const {
    // Dated by the server's clock, never this workstation's: the old row ends one second before
    // the new one starts, whatever this clock says and whichever clerk wrote the open row. The
    // row ended is the street's open one, found by its key.
    const std::string id = UtilityVarie::SqlNumber(core::Variant(txtStrada.tag()));
    // 1/86400 of a day is one second: with the server at 10:00:00 the old row ends at 09:59:59 and
    // the new one starts at 10:00:00, with no overlap. The UPDATE has to come first; after the
    // INSERT it could match the new row too, which has the same key.
    return "UPDATE KEBODSTR SET DATA_FINE_VAL=SYSDATE-1/86400 WHERE PKID_STRA=" + id +
           " AND DATA_FINE_VAL=TO_DATE('99991231000000','YYYYMMDDHH24MISS');" +
           "INSERT INTO KEBODSTR (PKID_STRA,PREFISSO,NOME,COD_NAZIONALE,DATA_INIZIO_VAL,UTENTE,TIPO,NUMERO) VALUES (" +
           id + "," + SqlLiteral::BatchText(trimmedText(txtPrefisso.text())) + "," +
           SqlLiteral::BatchText(trimmedText(txtNewStrada.text())) + "," + SqlLiteral::BatchText(ComuneStrada) +
           ",SYSDATE," + SqlLiteral::BatchText(CurrentUser) + "," +
           SqlLiteral::BatchText(CmbTipoStr.combo().currentText().left(2).toStdString()) + "," +
           SqlLiteral::BatchText(txtNumero.text()) + ");";
}

void frmModiStrada::cmdAggDati_Click() {
    // Looks at the text and not the tag: a finished rename empties the text, so another press asks
    // for a street first.
    if (txtStrada.text().empty()) return refuse("Selezionare una strada!", cmdStrada);
    if (trimmedText(txtNewStrada.text()).empty()) return refuse("Digitare il nome della strada!", txtNewStrada);
    if (trimmedText(txtPrefisso.text()).empty()) return refuse("Digitare il prefisso della strada!", txtPrefisso);
    for (forms::TextBox* box : {&txtPrefisso, &txtNewStrada, &txtNumero})
        if (!SqlLiteral::CanTravel(box->text())) return refuse(SqlLiteral::kMarkRefused, *box);
    switch (write_.send(RenameSql())) {
        case RegisterWrite::Outcome::Refused:
            prompt::MsgBox("Riprovare l'operazione", prompt::Exclamation);
            return;
        // The fields stay as they are, so that the button can be pressed again.
        case RegisterWrite::Outcome::Unknown:
            return;
        case RegisterWrite::Outcome::Done:
            break;
    }
    steps.HighlightStep(3);
    // The tag keeps the old key, but the check at the top of this method stops a press while the
    // text is empty.
    txtStrada.setText("");
    // The search's rows show the old name: the next search reads the street again.
    search_.ListaStrade.clear();
}
