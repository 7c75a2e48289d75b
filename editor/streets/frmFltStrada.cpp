/*
 * Searches the streets of one municipality and lets the person pick one. Loading builds a fresh
 * scratch database; a search turns the fields into a statement, has the server's rows written into
 * that database and then fills the list from there. In selection mode a double click copies the
 * row into the public result fields and hides the form, so the caller reads them once the show is
 * over. The tag of txtComu holds the municipality code that both the search and the result use.
 */
#include "editor/streets/frmFltStrada.h"

#include <QString>
#include <filesystem>

#include "editor/common/FieldText.h"
#include "editor/streets/RegisterInput.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace {

// The end date of a row that is still open. A search at this date keeps only open rows: one that
// ended on 1 January 2020 fails the DATA_FINE_VAL>= test.
constexpr const char* kOpenEnd = "99991231000000";
// Goes through Unicode, so accented letters are raised too: università becomes UNIVERSITÀ.
std::string upper(const std::string& s) { return QString::fromStdString(s).toUpper().toStdString(); }
}  // namespace

frmFltStrada::frmFltStrada() : Form("frmFltStrada", {.caption = "Cerca strada", .at = {0, 0, 7800, 7620}}) {
    forms::fixedDialog(*this);
    cmdComu.Click = [this] { chooseMunicipality(); };
    cmdFind.Click = [this] { cmdFind_Click(); };
    // The rows belong to the municipality they were searched in, while doubleClicked takes the
    // municipality from the current tag: rows kept after a change would be handed back with the
    // wrong one.
    txtComu.Change = [this] { ListaStrade.clear(); };
    ListaStrade.DblClick = [this] { doubleClicked(); };
    ListaStrade.ColumnClick = [this](int column) {
        // The column number is one above the sort key: a click on column 3 sorts by key 2.
        ListaStrade.setSortKey(column - 1);
        ListaStrade.setSorted(true);
    };
}

void frmFltStrada::onLoad() {
    SelezionaStrada = 0;
    FiltraDaDisegnare = 0;
    FormRegistry().AddForm(*this);
    steps.HighlightStep(0);
    // The list is part of the design, put back at every load. Its first entry, empty, is no type:
    // once a type was picked, the person can go back to searching every type.
    CmbTipoStr.addItem("");
    FillStreetTypes(CmbTipoStr);
    // Zero width keeps this column out of sight; the id travels in the row's key instead.
    ListaStrade.addColumn("ID", "ID", 0);
    ListaStrade.addColumn("PR", "Pref.", 1200);
    ListaStrade.addColumn("DD", "Denominazione", 3900);
    ListaStrade.addColumn("TT", "Tipo", 900);
    ListaStrade.addColumn("NN", "Numero", 1100);
    openScratch();
}

// Rows of the search land in a local scratch table, value by value, so a comma stays inside its
// value; its texts take what the register holds, of any length.
void frmFltStrada::openScratch() {
    scratchPath_ = (std::filesystem::path(TempFolder) / "cercastr.mdb").string();
    std::error_code ec;
    // A file left by an earlier run goes first; the error code keeps a missing file from throwing.
    std::filesystem::remove(scratchPath_, ec);
    scratch_ = localdb::Database::create(scratchPath_);
    scratch_.execute("CREATE TABLE STRADE (PKID_STRA LONG, PREFISSO MEMO, NOME MEMO, TIPO MEMO, NUMERO MEMO)");
}

void frmFltStrada::onActivate() {
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(this));
    // A date set by the caller stays in force for later shows, until it is changed.
    if (DataControllo.empty()) DataControllo = kOpenEnd;
    // The current parcel's municipality is the default at a show; returning from the finder keeps
    // the finder's choice.
    if (!showing_) return;
    showing_ = false;
    const std::string code = ParticellaCorrente.COD_NAZIONALE;
    // A municipality that is already set is not taken again, so the list and the step of the last
    // use stay.
    if (code.empty() || code == txtComu.tag()) return;
    takeMunicipality(code);
}

void frmFltStrada::onDeactivate() {
    // Opening the finder can deactivate the form while it is still visible; only after a hide does
    // the next activation count as a show.
    if (!visible()) showing_ = true;
}

void frmFltStrada::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    // Only the window's own close becomes a hide; other causes let the unload go on.
    if (cause != forms::UnloadMode::FormControlMenu) return;
    cancel = true;
    Selezionata = 0;
    hide();
}

void frmFltStrada::onUnload(bool&) {
    if (scratch_.isOpen()) scratch_.close();
    showing_ = true;
    FormRegistry().RemForm(*this);
    remote::QLXICLISetParentWnd(MainWindowHandle);
}

void frmFltStrada::takeMunicipality(const std::string& code) {
    txtComu.setTag(code);
    txtComu.setText(code + " - " + GestTabelle::LeggiNomeComune(code));
    steps.HighlightStep(1);
}

void frmFltStrada::chooseMunicipality() {
    const std::optional<std::string> code = askMunicipality();
    // No value leaves the current municipality as it is, whereas an empty code clears it.
    if (!code) return;
    // A confirmation that names no municipality (a province alone) leaves none: the search asks.
    if (code->empty()) {
        txtComu.setTag("");
        txtComu.setText("");
        steps.HighlightStep(0);
        return;
    }
    takeMunicipality(*code);
}

std::string frmFltStrada::SearchSql() const {
    const std::string date = UtilityVarie::SqlDate(core::Variant(DataControllo.empty() ? kOpenEnd : DataControllo));
    std::string sql = "SELECT A.PKID_STRA,A.PREFISSO,A.NOME,A.TIPO,A.NUMERO FROM KEBODSTR A WHERE A.COD_NAZIONALE=" +
                      SqlLiteral::Quote(txtComu.tag());
    // The typed part matches anywhere in the name: rom is sent as %ROM%.
    if (!txtDesc.text().empty()) sql += " AND A.NOME LIKE " + SqlLiteral::Quote("%" + upper(txtDesc.text()) + "%");
    sql += " AND A.DATA_INIZIO_VAL<=" + date + " AND A.DATA_FINE_VAL>=" + date;
    // The first two characters of the chosen entry are the type's code. The empty entry, or no
    // entry chosen, adds no condition.
    const std::string type = CmbTipoStr.listIndex() >= 0 ? CmbTipoStr.text().substr(0, 2) : std::string();
    if (!type.empty()) sql += " AND A.TIPO=" + SqlLiteral::Quote(type);
    if (!txtNumero.text().empty()) sql += " AND A.NUMERO=" + SqlLiteral::Quote(txtNumero.text());
    // Keeps only streets whose number has no row in KEBODSTR_GRAF for the same municipality.
    if (FiltraDaDisegnare == 1)
        sql += " AND NOT EXISTS (SELECT 1 FROM KEBODSTR_GRAF B WHERE B.COD_NAZIONALE=A.COD_NAZIONALE AND "
               "B.NUMERO=A.NUMERO)";
    return sql;
}

void frmFltStrada::cmdFind_Click() {
    if (txtComu.tag().empty()) {
        prompt::MsgBox("Selezionare il comune!", prompt::Exclamation);
        return;
    }
    // List and table are emptied before the request, so a failed search leaves an empty list and
    // not the rows of the search before.
    ListaStrade.clear();
    scratch_.execute("DELETE FROM STRADE");
    if (SidSde::SelectToMdbTable(CurrentUser, SearchSql(), 5, scratchPath_, "STRADE", "", 0) != 0) return;
    steps.HighlightStep(2);
    FillFromScratch();
}

void frmFltStrada::FillFromScratch() {
    localdb::Recordset rs = scratch_.openRecordset("SELECT PKID_STRA, PREFISSO, NOME, TIPO, NUMERO FROM STRADE",
                                                   localdb::RecordsetType::ForwardOnly);
    while (!rs.eof()) {
        // The S in front of the id is cut off again by doubleClicked: street 1234 has the key
        // S1234.
        forms::ListItem& row = ListaStrade.add("S" + FieldText(rs.field(0)), "");
        row.addSubItem("PR", FieldText(rs.field(1)));
        row.addSubItem("DD", FieldText(rs.field(2)));
        row.addSubItem("TT", FieldText(rs.field(3)));
        row.addSubItem("NN", FieldText(rs.field(4)));
        rs.moveNext();
    }
    rs.close();
}

void frmFltStrada::doubleClicked() {
    forms::ListItem* row = ListaStrade.selectedItem();
    if (SelezionaStrada != 1 || !row) return;
    Selezionata = static_cast<std::int32_t>(core::leadingNumber(row->key().substr(1)));
    Prefisso = row->subItem("PR");
    Nome = row->subItem("DD");
    Descrizione = Prefisso + " " + Nome;
    ComuneStrada = txtComu.tag();
    TipoStrada = row->subItem("TT");
    NumeroStrada = row->subItem("NN");
    hide();
}
