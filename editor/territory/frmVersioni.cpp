/*
 * Keeps the current graphic version date and the current work list, which other code reads through
 * the getters. The first activation fills the combo through a server read: the request's rows land
 * in the transit file and are parsed into records_, while cmbElenchi gets one entry per record.
 * The two run in parallel by index, so whatever changes one must change the other. The selected
 * index then decides what selected() returns, and the getters for the list build on it. A change
 * of list also has the territory window rebuild its work-list tree when that window is active.
 */
#include "editor/territory/frmVersioni.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

#include "editor/dialogs/frmDataOra.h"
#include "editor/territory/frmItalia.h"
#include "foundation/TransitSelect.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"
#include "platform/prompt/Prompter.h"

namespace {

constexpr const char* kOfficial = "Versione ufficiale";
constexpr const char* kOpenEnd = "99991231000000";
constexpr const char* kNoList = "Nessun elenco";

// An id past the end of the table gives an empty name instead of an out-of-range read.
std::string tableName(std::size_t id) {
    return TabelleFieldKebo::TableNames.size() > id ? TabelleFieldKebo::TableNames[id] : std::string();
}

}  // namespace

// The toolbar icon comes from the application style and the controls are widgets, so the first
// call of VersionStrip() has to come after the QApplication exists.
frmVersioni::frmVersioni()
    : Form("frmVersioni", {.caption = "Versioni", .at = {0, 0, 8610, 360}}),
      Toolbar1(*this, "Toolbar1",
               {.at = {0, 0, 450, 360},
                .images = {QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon)},
                .buttons = {{"ital", "Albero provincie/comuni", 1}}}) {
    cmbDate.widget().setToolTip("Versione grafica");
    VuotaCronologia.widget().setToolTip("Vuota cronologia versioni grafica");
    cmdBrowseVersioni.widget().setToolTip("Cronologia versioni grafica");
    cmdFillElenchi.widget().setToolTip("Carica lista elenchi");
    cmbElenchi.Click = [this] { cmbElenchi_Click(); };
    cmdFillElenchi.Click = [this] { cmdFillElenchi_Click(); };
    cmdBrowseVersioni.Click = [this] { cmdBrowseVersioni_Click(); };
    VuotaCronologia.Click = [this] { VuotaCronologia_Click(); };
    Toolbar1.ButtonClick = [this](forms::ToolbarButton& b) { Toolbar1_ButtonClick(b); };
}

// ---- life

void frmVersioni::onLoad() {
    QlxExt::SetMapControl(&Qlxocx1);
    ElenchiGiaCaricati = 0;
    FormRegistry().AddForm(*this);
    cmbDate.clear();
    // The official version must stay at index 0, because GetDataImpostata() recognises it by
    // position and not by its text.
    cmbDate.addItem(kOfficial);
    cmbDate.setListIndex(0);
    records_.assign(1, WorkListRecord{});
    cmbElenchi.clear();
    cmbElenchi.addItem(kNoList);
    cmbElenchi.setItemData(cmbElenchi.newIndex(), 0);
    cmbElenchi.setListIndex(0);
}

void frmVersioni::onActivate() {
    // The lists are read here and not in onLoad(). ElenchiGiaCaricati turns 1 only after a
    // successful read, so a first read that fails is tried again at the next activation.
    if (!FormRegistry().IsFormVisible(name())) FormRegistry().SetFormVisible(name(), 1);
    if (ElenchiGiaCaricati == 0) cmdFillElenchi_Click();
}

void frmVersioni::onDeactivate() {
    // Losing the focus while still on screen does not count as hidden; the registry is told only
    // when the form is really invisible.
    if (!visible()) FormRegistry().SetFormVisible(name(), 0);
}

void frmVersioni::onUnload(bool&) {
    FormRegistry().RemForm(*this);
    // The pointer is shared by the whole program, so it is cleared only while it still points at
    // this form's control; one set by another owner stays.
    if (QlxExt::MapControl() == &Qlxocx1) QlxExt::SetMapControl(nullptr);
}

void frmVersioni::resetMembers() {
    ElenchiGiaCaricati = 0;
    records_.assign(1, WorkListRecord{});
}

// ---- the work lists

std::string frmVersioni::WorkListCondition(const std::vector<std::string>& provinces, std::int32_t count,
                                           std::int32_t sector) {
    const std::vector<std::string> codes = WorkList::Provinces(provinces, count);
    if (codes.empty()) return {};
    std::string alternatives;
    for (const std::string& p : codes) alternatives += " OR PROV_RIF=" + SqlLiteral::Quote(p);
    // For provinces A and B the loop gives " OR PROV_RIF=A OR PROV_RIF=B", and substr(4) cuts the
    // first " OR ". The parentheses are needed because AND binds tighter than OR: without them the
    // sector and type limits would apply to the last province only.
    return "(" + alternatives.substr(4) + ") AND COD_SETTORE=" + UtilityVarie::ToText(core::Variant(sector)) +
           " AND tipolavorazione >= 5";
}

// Expects an already cleared combo, so that the placeholder lands at index 0 beside the single
// blank record. Its item data 0 marks it as no real list.
void frmVersioni::noList() {
    records_.assign(1, WorkListRecord{});
    cmbElenchi.addItem(kNoList);
    cmbElenchi.setItemData(cmbElenchi.newIndex(), 0);
    cmbElenchi.setListIndex(0);
}

void frmVersioni::cmdFillElenchi_Click() {
    AppContext().ClearTransito();
    cmbElenchi.clear();
    records_.clear();
    const std::string where = WorkListCondition(UserProvinces, UserRowCount, UserSector);
    if (where.empty()) {
        noList();
        prompt::MsgBox("Utente non abilitato su alcun elenco!", prompt::Information);
        AttivaNote();
        return;
    }
    const std::string request =
        tableName(15) + "|*id_lav|id_lav,prov_rif,campagna,data_immi_elen,descrizione,tipolavorazione|" + where;
    // Any answer but 0 is a failure. Combo and records_ are then both empty, and selected() falls
    // back to its blank record.
    if (SidSde::AppendSde(0, request, 0, 0, 0, 0, 0, 0, 0, 0, AppContext().FileTempTransito, "", "", 0) != 0) {
        AttivaNote();
        return;
    }
    // Set as soon as the read succeeds, even if no row follows, so a user without lists does not
    // cause a new read at each activation.
    ElenchiGiaCaricati = 1;
    refresh();
    std::vector<std::string> lines;
    ReadTransitLines(AppContext().FileTempTransito, lines);
    int remembered = -1;
    for (const std::string& line : lines) {
        WorkListRecord r;
        if (!WorkList::ParseLine(line, r)) continue;
        cmbElenchi.addItem(r.DESCRIZIONE + (r.TIPOLAVORAZIONE == 1 ? " (campo)" : ""));
        cmbElenchi.setItemData(cmbElenchi.newIndex(), r.ID_LAV);
        // Remembers the entry of the user's default province; when several lists belong to it, the
        // last one read wins. Without a match the first entry is selected.
        if (r.PROV_RIF == UserProvince) remembered = cmbElenchi.newIndex();
        records_.push_back(r);
    }
    if (records_.empty())
        noList();
    else
        cmbElenchi.setListIndex(remembered >= 0 ? remembered : 0);
    AttivaNote();
}

// The reference points into records_ and is good only until the next refill, so callers copy what
// they need or use it at once. The static blank record covers index -1 and an index beyond the
// records.
const WorkListRecord& frmVersioni::selected() const {
    static const WorkListRecord none{};
    const int i = cmbElenchi.listIndex();
    return i >= 0 && static_cast<std::size_t>(i) < records_.size() ? records_[static_cast<std::size_t>(i)] : none;
}

void frmVersioni::cmbElenchi_Click() {
    // The registry is asked by name first, since TerritoryWindow() would create the window if it
    // did not exist yet.
    if (FormRegistry().IsFormActive("frmItalia") == 1) TerritoryWindow().InitElenco(1);
    cmbElenchi.widget().setToolTip(QString());
    const int i = cmbElenchi.listIndex();
    if (i >= 0 && cmbElenchi.itemData(i) > 0) {
        const WorkListRecord& r = selected();
        cmbElenchi.widget().setToolTip(
            QString::fromStdString(UtilityVarie::FormatDateTimeDMY(r.DATA_IMMI_ELEN) + " - " + r.PROV_RIF));
    }
}

std::int32_t frmVersioni::GetIdLav() const { return selected().ID_LAV; }
std::string frmVersioni::GetPrif() const { return selected().PROV_RIF; }
std::uint8_t frmVersioni::GetTipoLav() const { return selected().TIPOLAVORAZIONE; }

std::int32_t frmVersioni::GetCampagna() const {
    // The year of the list wins; a list with year 0 gives way to the one in the ini file.
    if (selected().CAMPAGNA != 0) return selected().CAMPAGNA;
    return core::leadingInteger(IniFiles::ReadDefaultIni("CONFIG", "CAMPAGNA", IniFiles::CurrentYearText()));
}

std::string frmVersioni::GetDataImpostata() const {
    const int i = cmbDate.listIndex();
    if (i <= 0) return kOpenEnd;
    // The combo text is the only place a picked date is kept, so the format written by
    // cmdBrowseVersioni_Click() must stay one that ParseDateTimeDMY can read back.
    return UtilityVarie::ParseDateTimeDMY(cmbDate.text());
}

// ---- the version date

void frmVersioni::cmdBrowseVersioni_Click() {
    frmDataOra picker;
    picker.load();
    picker.SetDefault(UtilityVarie::GetNowStamp());
    picker.show(forms::ShowMode::Modal);
    // The modal show returns once the picker is closed, and Valore is read before unload(). An
    // empty value leaves the current version as it was.
    if (!picker.Valore.empty()) {
        cmbDate.addItem(UtilityVarie::FormatDateTimeDMY(picker.Valore));
        cmbDate.setListIndex(cmbDate.newIndex());
    }
    picker.unload();
}

void frmVersioni::VuotaCronologia_Click() {
    cmbDate.clear();
    cmbDate.addItem(kOfficial);
    cmbDate.setListIndex(0);
}

void frmVersioni::Toolbar1_ButtonClick(forms::ToolbarButton& button) {
    if (button.key() != "ital") return;
    frmItalia& italia = TerritoryWindow();
    if (italia.windowState() == forms::WindowState::Minimized) italia.setWindowState(forms::WindowState::Normal);
    italia.show();
}

// ---- the user's default province

void frmVersioni::SalvaElencoDefault() {
    const std::string province = selected().PROV_RIF;
    if (province == UserProvince) return;
    UserProvince = province;
    const std::string user = "UPPER(UTENTE)=" + SqlLiteral::Quote(core::asciiUpper(CurrentUser));
    // The order matters: the first update clears the flag on all rows of the user, the second sets
    // it on the new province. With A at 1 and B at 0, choosing B gives 0 and 0, then 0 and 1; the
    // other way round B would end at 0 too.
    SidSde::UpdateSde(tableName(32), "U", 0, "", 0, "ELENCO_DEF|0", user, 0);
    SidSde::UpdateSde(tableName(32), "U", 0, "", 0, "ELENCO_DEF|1",
                      user + " AND PROV_RIF=" + SqlLiteral::Quote(UserProvince), 0);
}

frmVersioni& VersionStrip() {
    static frmVersioni* f = new frmVersioni();  // lives to the end of the run, like the program's windows
    return *f;
}
