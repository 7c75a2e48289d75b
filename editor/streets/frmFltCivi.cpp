/*
 * Searches the house numbers of one street and hands the chosen one back to the caller. The street
 * comes from the search form given to the constructor, and its key sits in the tag of txtStrada,
 * from which the query is built; the answer passes through the transit text file into ListaCivici.
 * SelezionaCivico must be set to 1 after loading, since onLoad clears it. A double click then
 * fills the result members and hides the form, which stays loaded so that they can be read.
 */
#include "editor/streets/frmFltCivi.h"

#include "editor/streets/RegisterInput.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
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

frmFltCivi::frmFltCivi(frmFltStrada& search)
    : Form("frmFltCivi", {.caption = "Cerca civico", .at = {0, 0, 6600, 6120}}), search_(search) {
    forms::fixedDialog(*this);
    // The rows belong to the street they were found for, so a new street empties the list.
    txtStrada.Change = [this] { ListaCivici.clear(); };
    txtCivico.Change = [this] { steps.HighlightStep(1); };
    cmdStrada.Click = [this] { cmdStrada_Click(); };
    cmdFind.Click = [this] { cmdFind_Click(); };
    ListaCivici.DblClick = [this] { doubleClicked(); };
    ListaCivici.ColumnClick = [this](int column) {
        // Clicked columns count from 1 and sort keys from 0: column 2, "Civico", gives key 1.
        ListaCivici.setSortKey(column - 1);
        ListaCivici.setSorted(true);
    };
}

void frmFltCivi::onLoad() {
    FormRegistry().AddForm(*this);
    steps.HighlightStep(0);
    SelezionaCivico = 0;
    ListaCivici.addColumn("ID", "ID", 0);
    ListaCivici.addColumn("CI", "Civico", 2400);
}

void frmFltCivi::onActivate() { remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(this)); }

void frmFltCivi::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    // The close box only hides the form, with Selezionata at 0 to mean no choice; other causes let
    // the unload go on.
    if (cause != forms::UnloadMode::FormControlMenu) return;
    cancel = true;
    Selezionata = 0;
    hide();
}

void frmFltCivi::onUnload(bool&) { closeRegisterDialog(*this); }

void frmFltCivi::cmdStrada_Click() {
    if (pickStreetInto(search_, txtStrada)) steps.HighlightStep(1);
}

std::string frmFltCivi::SearchSql() const {
    std::string sql = "SELECT PKID_CIVI,CIVICO FROM KEBOCIVI WHERE PKID_STRA=" +
                      UtilityVarie::SqlNumber(core::Variant(txtStrada.tag()));
    // An empty number leaves this condition out, and the search lists the whole street.
    if (!txtCivico.text().empty()) sql += " AND CIVICO=" + SqlLiteral::Quote(txtCivico.text());
    return sql + " AND DATA_FINE_VAL=TO_DATE('99991231000000','YYYYMMDDHH24MISS')";
}

void frmFltCivi::cmdFind_Click() {
    if (txtStrada.tag().empty()) {
        prompt::MsgBox("Selezionare una strada!", prompt::Exclamation);
        if (visible()) cmdStrada.setFocus();
        return;
    }
    ListaCivici.clear();
    AppContext().ClearTransito();
    // The list was emptied above, so a failed query shows no rows of an earlier search, and the
    // guide stays at its step.
    if (SidSde::SelectToTextFile(CurrentUser, SearchSql(), 2, AppContext().FileTempTransito, 0) != 0) return;
    steps.HighlightStep(2);
    FillFromTransit();
}

void frmFltCivi::FillFromTransit() {
    std::vector<std::string> lines;
    ModFileSystem::ReadAllLines(AppContext().FileTempTransito, lines);
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        const auto comma = line.find(',');
        // Only the first comma divides: "12,5,A" gives id 12 and number "5,A". A line without a
        // comma is all id, with an empty number.
        const std::string id = line.substr(0, comma);
        const std::string civico = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        // List keys must be unique, so a repeated id keeps its first row.
        if (ListaCivici.find("S" + id)) continue;
        ListaCivici.add("S" + id, "").addSubItem("CI", civico);
    }
}

void frmFltCivi::doubleClicked() {
    forms::ListItem* row = ListaCivici.selectedItem();
    if (SelezionaCivico != 1 || !row) return;
    // The id is read back from the row's key: "S12" gives 12.
    Selezionata = static_cast<std::int32_t>(core::leadingNumber(row->key().substr(1)));
    PkidStrada = static_cast<std::int32_t>(core::leadingNumber(txtStrada.tag()));
    DescrizioneStrada = txtStrada.text();
    DescrizioneCivico = row->subItem("CI");
    hide();
}
