/*
 * Lists, adds and deletes the FAG_RILE rows of one parcel. The input exists twice, in the controls
 * and in the member strings and flags; UpdateData(true) copies it to the members and
 * UpdateData(false) back to the controls, both through DoDataExchange. OnAdd checks the members,
 * inserts a row and refills the list. OnDelete gets the plot number back from the text of the
 * selected row, so the row format of FillPlotList and the parsing in OnDelete must change
 * together.
 */
#include "handheld/inspection/CFagDlg.h"

#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"
#include "handheld/inspection/SurveySupport.h"
#include "platform/prompt/Prompter.h"

using mfc::px;
using HandheldSql::Value;

namespace {

// Copies in the direction dx gives. Only the box value 1 is read as true; any other state is
// stored as false.
void exchange(mfc::CDataExchange& dx, forms::CheckBox& box, bool& value) {
    if (dx.m_bSaveAndValidate)
        value = box.value() == 1;
    else
        box.setValue(value ? 1 : 0);
}

}  // namespace

CFagDlg::CFagDlg(sqlite3* db, std::string idPart)
    : CDialog("CFagDlg", "FAG-Rilievo", 240, 310),
      m_strIdPart(std::move(idPart)),
      m_list(*this, "1047", px(4, 184, 232, 94), true),
      m_checkRegolare(*this, "1050", {.at = px(4, 4, 76, 20), .caption = "Regolare"}),
      m_checkProd(*this, "1045", {.at = px(84, 4, 70, 20), .caption = "Prod"}),
      m_checkErba(*this, "1046", {.at = px(158, 4, 78, 20), .caption = "Erbac."}),
      m_editDistTra(*this, "1051", {.at = px(64, 28, 70, 20)}),
      m_editDistSu(*this, "1052", {.at = px(160, 28, 70, 20)}),
      m_editNocc(*this, "1053", {.at = px(64, 52, 52, 20)}),
      m_editNoce(*this, "1054", {.at = px(178, 52, 52, 20)}),
      m_editMand(*this, "1055", {.at = px(64, 76, 52, 20)}),
      m_editPist(*this, "1056", {.at = px(178, 76, 52, 20)}),
      m_editCarr(*this, "1057", {.at = px(64, 100, 52, 20)}),
      m_editCast(*this, "1058", {.at = px(178, 100, 52, 20)}),
      m_editAltr(*this, "1059", {.at = px(64, 124, 166, 20)}),
      m_buttonAdd(*this, "1002", {.at = px(20, 148, 90, 22), .caption = "Add"}),
      m_buttonDelete(*this, "1033", {.at = px(130, 148, 90, 22), .caption = "Canc"}),
      m_buttonCancel(*this, "2", {.at = px(80, 282, 80, 24), .caption = "Ok", .isCancel = true}),
      db_(db),
      lblSesto(*this, "lblSesto", {.at = px(4, 30, 58, 16), .caption = "Sesto tra"}),
      lblSu(*this, "lblSu", {.at = px(136, 30, 22, 16), .caption = "su"}),
      lblNocc(*this, "lblNocc", {.at = px(4, 54, 58, 16), .caption = "Nocciole"}),
      lblNoce(*this, "lblNoce", {.at = px(120, 54, 56, 16), .caption = "Noci"}),
      lblMand(*this, "lblMand", {.at = px(4, 78, 58, 16), .caption = "Mando."}),
      lblPist(*this, "lblPist", {.at = px(120, 78, 56, 16), .caption = "Pistac"}),
      lblCarr(*this, "lblCarr", {.at = px(4, 102, 58, 16), .caption = "Carrubo"}),
      lblCast(*this, "lblCast", {.at = px(120, 102, 56, 16), .caption = "Cast"}),
      lblAltr(*this, "lblAltr", {.at = px(4, 126, 58, 16), .caption = "Altre"}),
      lblHeading(*this, "lblHeading", {.at = px(4, 170, 232, 14), .caption = "Prg. R Tr Su   Descr/Num.piante"}) {
    // The "Ok" button runs OnCancel. Added and deleted rows are already in the table by then, so
    // closing this way drops only input that was not yet added.
    m_buttonAdd.Click = [this] { OnAdd(); };
    m_buttonDelete.Click = [this] { OnDelete(); };
    m_buttonCancel.Click = [this] { OnCancel(); };
}

// Serves both directions, so a field left out here would neither be read by OnAdd nor be emptied
// on screen after an insert. The list is not part of it; FillPlotList fills that from the table.
void CFagDlg::DoDataExchange(mfc::CDataExchange& dx) {
    exchange(dx, m_checkProd, m_bProd);
    exchange(dx, m_checkErba, m_bErba);
    exchange(dx, m_checkRegolare, m_bRegolare);
    mfc::DDX_Text(dx, m_editDistSu, m_strDistSu);
    mfc::DDX_Text(dx, m_editDistTra, m_strDistTra);
    mfc::DDX_Text(dx, m_editNocc, m_strNocc);
    mfc::DDX_Text(dx, m_editNoce, m_strNoce);
    mfc::DDX_Text(dx, m_editMand, m_strMand);
    mfc::DDX_Text(dx, m_editPist, m_strPist);
    mfc::DDX_Text(dx, m_editAltr, m_strAltr);
    mfc::DDX_Text(dx, m_editCarr, m_strCarr);
    mfc::DDX_Text(dx, m_editCast, m_strCast);
}

// OnAdd binds these by position, so the order must stay that of the species columns in its INSERT.
// The pointers refer to members and are valid only as long as the dialog.
std::array<const std::string*, 7> CFagDlg::species() const {
    return {&m_strNocc, &m_strNoce, &m_strMand, &m_strPist, &m_strCarr, &m_strCast, &m_strAltr};
}

bool CFagDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The earlier results are kept apart before the first row of the inspector; where they
    // cannot be, the list is shown and nothing can be written.
    const bool writable = SurveySupport::MayWrite(db_);
    m_buttonAdd.setEnabled(writable);
    m_buttonDelete.setEnabled(writable);
    FillPlotList();
    UpdateData(false);
    return true;
}

// A field counts once however many marks it holds: "120P" and "pp" add 1 each. OnAdd accepts a
// result of 0 or 1 and refuses 2 or more.
int CFagDlg::CountPrevalentSpecies() const {
    int n = 0;
    for (const std::string* s : species())
        if (s->find_first_of("pP") != std::string::npos) ++n;
    return n;
}

void CFagDlg::OnAdd() {
    // The checks below look at the members, so the controls must be read first. The new plot
    // number is one above the parcel's highest: plots 1, 2 and 5 give 6, and the gap is not
    // filled.
    UpdateData(true);
    // A query that fails counts from 0; the insert then reports the table's error.
    const long long last =
        HandheldSql::Count(db_, "SELECT MAX(PROG_POLI) FROM FAG_RILE WHERE ID_PART=?", {m_strIdPart}).value;
    bool anySpecies = false;
    for (const std::string* s : species()) anySpecies = anySpecies || !s->empty();

    // The first check that fails shows its message and nothing is written. The two distances go
    // together: both empty is accepted, one alone is not.
    if (!m_strDistTra.empty() && m_strDistSu.empty())
        prompt::MsgBox("Verificare sesto impianto (su).");
    else if (m_strDistTra.empty() && !m_strDistSu.empty())
        prompt::MsgBox("Verificare sesto impianto (tra).");
    else if (!anySpecies)
        prompt::MsgBox("Nessuna specie valorizzata.");
    else if (CountPrevalentSpecies() >= 2)
        prompt::MsgBox("Impostare una sola specie prevalente.");
    else if (SurveySupport::MayWrite(db_)) {
        // Values are bound by position: parcel, number, regular flag and two distances make 5, the
        // seven species 12, the last two flags 14, one for each placeholder. A new column needs
        // its name, its "?" and its value at the same place.
        auto flag = [](bool on) { return Value(on ? "S" : "N"); };
        // Distances and species go in as typed, an empty one as '': the columns' integer type keeps
        // a number written as text as a number and any other text ("120P", "pero") as text.
        std::vector<Value> values{Value(m_strIdPart), Value::integer(last + 1), flag(m_bRegolare), Value(m_strDistTra),
                                  Value(m_strDistSu)};
        for (const std::string* s : species()) values.emplace_back(*s);
        values.push_back(flag(m_bProd));
        values.push_back(flag(m_bErba));
        const std::string err = HandheldSql::Execute(
            db_,
            "INSERT INTO FAG_RILE (ID_PART,PROG_POLI,SEST_REGO,DIST_TRA_FILA,DIST_SU_FILA,NUME_NOCC,NUME_NOCE,NUME_MAND,"
            "NUME_PIST,NUME_CARR,NUME_CAST,NUME_ALTR,FLAG_PROD,FLAG_ERBA) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            values);
        // After an error the members keep the input, so it can be corrected and added again.
        if (!err.empty()) {
            prompt::MsgBox(err);
        } else {
            FillPlotList();
            // Only a successful insert empties the input. m_strIdPart is not among the cleared
            // fields because the next row belongs to the same parcel.
            m_bProd = m_bErba = m_bRegolare = false;
            for (std::string* s : {&m_strDistSu, &m_strDistTra, &m_strNocc, &m_strNoce, &m_strMand, &m_strPist,
                                   &m_strAltr, &m_strCarr, &m_strCast})
                s->clear();
        }
    }
    // Reached on every path: it shows the emptied fields after an insert and the unchanged input
    // after a refusal.
    UpdateData(false);
}

void CFagDlg::OnDelete() {
    const int sel = m_list.getCurSel();
    if (sel < 0) return;
    // The plot number leads the row, right-aligned after blanks.
    const std::string row = m_list.getText(sel);
    // For a row that starts with "   7 ", b is 3 and e is 4, which cuts out "7". If the digits ran
    // to the end of the row, e would be npos and substr would take the rest.
    std::size_t b = row.find_first_not_of(' ');
    std::size_t e = b == std::string::npos ? b : row.find_first_not_of("0123456789", b);
    const auto number = b == std::string::npos ? std::nullopt : SurveySupport::ParseInteger(row.substr(b, e - b));
    if (!number || !SurveySupport::MayWrite(db_)) return;
    const std::string err = EarlierResults::Delete(db_, "FAG_RILE", "ID_PART=? AND PROG_POLI=?",
                                                   {Value(m_strIdPart), Value::integer(*number)});
    if (!err.empty()) prompt::MsgBox(err);
    // Refilled after an error too, so the list shows what the table holds.
    FillPlotList();
}

void CFagDlg::FillPlotList() {
    m_list.resetContent();
    static const char* const kLabels[] = {" Nocciole:", " Noci:", " Mand.:", " Pist.:", " Carr.:", " Cast.:", " Altre:"};
    for (const auto& r : HandheldSql::Rows(db_,
                                           "SELECT ID_PART,PROG_POLI,SEST_REGO,DIST_TRA_FILA,DIST_SU_FILA,NUME_NOCC,"
                                           "NUME_NOCE,NUME_MAND,NUME_PIST,NUME_CARR,NUME_CAST,NUME_ALTR,FLAG_PROD,"
                                           "FLAG_ERBA," + SurveySupport::EarlierColumn(db_, "FAG_RILE") +
                                               " FROM FAG_RILE A WHERE ID_PART=?",
                                           {m_strIdPart})
                             .value) {  // a query that fails lists nothing
        // Columns are read by their position in the SELECT: r[1] is the plot number, r[5] to r[11]
        // are the species, r[12] and r[13] the flags, and r[14] is the earlier-result column. A
        // column put in between shifts all that follow.
        std::string number = std::to_string(SurveySupport::ParseInteger(r[1]).value_or(0));
        // The list sorts its rows as text, so the number is padded to three places: "  9" comes
        // before " 10", while a bare "9" would come after "10". This keeps number order up to 999.
        if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
        std::string text = " " + SurveySupport::Marked(number, r[14] == "1") + " " + r[2] + " " + r[3] + " " + r[4];
        // kLabels[i] belongs to column 5 + i, so labels and SELECT must keep the same order. An
        // empty species is left out; "12" in r[6] adds " Noci:12".
        for (int i = 0; i < 7; ++i)
            if (!r[static_cast<std::size_t>(5 + i)].empty()) text += kLabels[i] + r[static_cast<std::size_t>(5 + i)];
        text += " Prod:" + r[12] + " Erbac.:" + r[13];
        m_list.addString(text);
    }
    // Wider than the list's 232, so that a long row can be scrolled sideways.
    m_list.setHorizontalExtent(1000);
}
