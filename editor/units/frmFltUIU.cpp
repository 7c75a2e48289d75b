// The unit workspace window: its controls, life, layout, unit list and commands.
#include "editor/units/frmFltUIU.h"
#include "editor/units/TransformationRun.h"
#include "editor/common/FieldText.h"

#include <QFont>
#include <QHeaderView>
#include <QTreeWidget>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/RuntimeError.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"

namespace {

constexpr const char* kSelectUnit = "Selezionare un unit\xC3\xA0";  // sic: no apostrophe, as the users know it

// The cast is unchecked, so this relies on the widget behind a forms::Label being a QLabel.
void boxed(forms::Label& l) {
    auto& label = static_cast<QLabel&>(l.widget());
    label.setAlignment(Qt::AlignCenter);
    label.setFrameStyle(QFrame::Box | QFrame::Plain);
}

void tahoma(forms::Label& l) {
    QFont font("Tahoma");
    // setPointSize takes an int and would cut 8.25 to 8, hence the floating-point setter.
    font.setPointSizeF(8.25);
    l.widget().setFont(font);
}

// Runs one layout step; a negative size is not applied.
template <class F>
void step(F&& f) {
    // Only core::RuntimeError is swallowed, so one step that fails leaves its control as it was
    // and the next steps still run; any other exception passes through.
    try {
        f();
    } catch (const core::RuntimeError&) {
    }
}

// A null shows as an empty cell here, while numberOr0 shows it as 0.
std::string number(const core::Variant& v) { return v.isNull() ? "" : UtilityVarie::ToText(v); }
std::string numberOr0(const core::Variant& v) { return UtilityVarie::ToText(v.isNull() ? core::Variant(0) : v); }

}  // namespace

frmFltUIU::frmFltUIU() : Form("frmFltUIU", {.caption = "GESTIONE   U I U", .at = {0, 0, 9660, 8025}}) {
    forms::borderless(*this);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblComune, &lblfoglio, &pictInfoPart,
                                                                    &lblParticella, &Label8, &txtSupPart, &Label10})
        pictInfoComu.hold(*c);
    static_cast<QLabel&>(pictInfoPart.widget()).setPixmap(Immagine(3).pixmap(16, 16));
    pictOperation.hold(lblOperazione);
    boxed(lblOperazione);
    tahoma(lblOperazione);
    // The hook gives a box label the same parent, frame and font as lblOperazione, so the labels
    // of a drawing look alike.
    lblPart.prepare = [this](forms::Label& l) {
        pictOperation.hold(l);
        boxed(l);
        tahoma(l);
    };
    // Element 0 belongs to the array's design and exists before the hook is assigned, so it is put
    // through the hook by hand.
    lblPart.prepare(lblPart(0));
    for (forms::Label* l : {static_cast<forms::Label*>(&lblfiles), static_cast<forms::Label*>(&lblStrCivi),
                            static_cast<forms::Label*>(&lblCtrlAgg)})
        boxed(*l);
    cmdAggiungi.Click = [this] { cmdAggiungi_Click(); };
    cmdModifica.Click = [this] { cmdModifica_Click(); };
    cmdRimuovi.Click = [this] { cmdRimuovi_Click(); };
    // The hook is tested at the click and not at construction, because the shell sets it once the
    // window exists; until then the button does nothing.
    cmdSave.Click = [this] {
        if (SalvaNuovaSituazione) SalvaNuovaSituazione();
    };
    ListaUIU.DblClick = [this] { ListaUIU_DblClick(); };
    ListaUIU.ColumnClick = [this](int column) { ListaUIU_ColumnClick(column); };
    lblCtrlAgg.Click = [this] { MostraEsitoInterni(); };
    // The last column takes the room the list has left, so notes and summary texts show whole
    // as far as the window allows.
    for (forms::ListView* l : {&ListaUIU, &lstStradeCivici, &lstCtrl}) l->tree().header()->setStretchLastSection(true);
    lblOperazione.Click = [this] { lblOperazione_Click(); };
}

// Paints the icon on a transparent 16 x 16 pixmap at each call. A number other than 1 and 2 falls
// to the parcel, which the constructor asks for as 3.
QIcon frmFltUIU::Immagine(int number) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    if (number == 1) {  // a green tick
        g.setPen(QPen(QColor(0, 150, 0), 2.5));
        g.drawPolyline(QPolygon({QPoint(3, 8), QPoint(7, 12), QPoint(13, 4)}));
    } else if (number == 2) {  // a yellow triangle with a mark
        g.setPen(QPen(QColor(120, 80, 0), 1));
        g.setBrush(QColor(255, 200, 0));
        g.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 14), QPoint(1, 14)}));
        g.setPen(QPen(Qt::black, 2));
        g.drawLine(8, 5, 8, 9);
        g.drawPoint(8, 12);
    } else {  // the parcel: a small outlined plot
        g.setPen(QPen(QColor(0, 0, 160), 1.5));
        g.setBrush(QColor(200, 220, 255));
        g.drawPolygon(QPolygon({QPoint(2, 4), QPoint(12, 2), QPoint(14, 13), QPoint(4, 14)}));
    }
    return QIcon(p);
}

frmFltUIU& UnitWorkspace() {
    // The window is built at the first call, so that call must come after the QApplication exists;
    // later calls return the same object, and with it the same open package.
    static frmFltUIU* f = new frmFltUIU();  // lives to the end of the run, like the program's windows
    return *f;
}

// ---- Life

void frmFltUIU::onLoad() {
    // The registration and the parent window set here are both undone in onUnload; a change to one
    // needs its counterpart there.
    FormRegistry().AddForm(*this);
    remote::QLXICLISetParentWnd(Qlxicli::WindowHandle(this));
    // The lists' columns are part of their design; an unload takes them with them.
    ListaUIU.addColumn("ID", "ID", 0);
    // The column keys are the ones ScriviRigaUiu writes its cells under, so renaming one means
    // changing both places. The ID column has width 0 and stays out of sight.
    ListaUIU.addColumn("OP", "Op.", 500);
    ListaUIU.addColumn("UU", "UIU", 600);
    ListaUIU.addColumn("CC", "Cat.", 600);
    ListaUIU.addColumn("CL", "Classe", 700);
    ListaUIU.addColumn("MM", "Millesimi", 900);
    ListaUIU.addColumn("CO", "Cons.", 700);
    ListaUIU.addColumn("SC", "Sup. Cat.", 900);
    ListaUIU.addColumn("ZZ", "Zona", 700);
    ListaUIU.addColumn("MZ", "Micro Z.", 900);
    ListaUIU.addColumn("RR", "Rendita", 900);
    ListaUIU.addColumn("NO", "Note", 1440);
    lstStradeCivici.addColumn("ID", "", 0);
    lstStradeCivici.addColumn("PP", "Pref.", 800);
    lstStradeCivici.addColumn("NN", "Nome", 2000);
    lstStradeCivici.addColumn("CC", "Civico", 800);
    lstCtrl.addColumn("ID", "", 400);
    lstCtrl.addColumn("SS", "Stato", 3000);
    // With the flag at 0 the next onActivate opens the package.
    DbUiuAperto = 0;
    // Both summary rows start with the tick, before a check has run; ControlliRiassuntivi runs
    // later, when the units change.
    setCtrlRow("X1", 1, "Tutte le unit\xC3\xA0 sono localizzate");
    setCtrlRow("X2", 1, "La somma dei millesimi \xC3\xA8 <= 1000");
    Modificabile = 0;
}

void frmFltUIU::onActivate() {
    // A window is activated again each time it comes back to the front, so the flag keeps an open
    // package from being opened twice.
    if (DbUiuAperto != 0) return;
    ApriDbUiu();
    // ApriDbUiu sets the flag only on success; without a package the window has nothing to work on
    // and closes itself.
    if (DbUiuAperto == 0) unload();
}

void frmFltUIU::onUnload(bool&) {
    FormRegistry().RemForm(*this);
    remote::QLXICLISetParentWnd(MainWindowHandle);
    // The package is closed only if it was opened, since onActivate also unloads after a failed
    // opening.
    if (DbUiuAperto != 0) {
        DbUiu.close();
        DbUiuAperto = 0;
    }
}

void frmFltUIU::resetMembers() {
    // Puts the members back to their starting values. invio_ is not among them: a batch still
    // waiting for the server's answer is not forgotten here.
    removeBoxes();
    DbUiu = {};
    DbUiuAperto = 0;
    Modificabile = 0;
    AnomalieBloccanti = 0;
    IdTrasfCorrente = 0;
    IdLavPacchetto = 0;
    particellaPacchetto_ = {};
    daConservare_.clear();
    daRiprendere_.reset();
    attesaDaInviare_ = false;
    accantonatiDaVedere_ = false;
    bloccato_.clear();
    conservatoFermo_.clear();
    conservaFallita_.clear();
}

void frmFltUIU::onResize() { Dispone(geometry().width, geometry().height); }

// Places the controls from the bottom edge upwards, each step reading what earlier ones moved, so
// the order matters. For W 9660 and H 8025: the streets list goes to 8025 - 1455 - 60 = 6510, its
// label to 6510 - 255 - 60 = 6195, the save button to 6195 - 435 - 60 = 5700, the files list to
// 4800 and its label to 4485.
void frmFltUIU::Dispone(int W, int H) {
    auto top = [](forms::Control& c, int t) {
        const forms::Geometry g = c.geometry();
        c.move(g.left, t, g.width, g.height);
    };
    auto left = [](forms::Control& c, int l) {
        const forms::Geometry g = c.geometry();
        c.move(l, g.top, g.width, g.height);
    };
    auto width = [](forms::Control& c, int w) {
        const forms::Geometry g = c.geometry();
        c.move(g.left, g.top, w, g.height);
    };
    auto height = [](forms::Control& c, int h) {
        const forms::Geometry g = c.geometry();
        c.move(g.left, g.top, g.width, h);
    };
    // Reads the geometry at the moment of the call, so a step sees the moves made before it.
    auto g = [](forms::Control& c) { return c.geometry(); };
    step([&] { top(lstStradeCivici, H - g(lstStradeCivici).height - 60); });
    step([&] { top(lblStrCivi, g(lstStradeCivici).top - g(lblStrCivi).height - 60); });
    step([&] { top(lstCtrl, g(lstStradeCivici).top); });
    step([&] { top(lblCtrlAgg, g(lblStrCivi).top); });
    step([&] {
        // With H 8025 this gives 8025 - 810 - 255 - 1455 - 300 = 5205; from its top at 960 the
        // list ends at 6165, 30 above the labels at 6195.
        height(ListaUIU, H - g(pictInfoComu).height - g(lblCtrlAgg).height - g(lstCtrl).height - 300);
    });
    // The right-hand column keeps its width and follows the right edge; the streets label and list
    // then take the width that remains.
    step([&] { left(lblCtrlAgg, W - g(lblCtrlAgg).width - 60); });
    step([&] { left(lstCtrl, g(lblCtrlAgg).left); });
    step([&] { width(lblStrCivi, W - g(lblCtrlAgg).width - 180); });
    step([&] { width(lstStradeCivici, g(lblStrCivi).width); });
    step([&] { width(pictInfoComu, W - 120); });
    step([&] { width(ListaUIU, W - g(pictOperation).width - 180); });
    step([&] { top(cmdSave, g(lblStrCivi).top - g(cmdSave).height - 60); });
    step([&] { top(lstFiles, g(cmdSave).top - 60 - g(lstFiles).height); });
    step([&] { top(lblfiles, g(lstFiles).top - 60 - g(lblfiles).height); });
    // Comes last because it fills the gap down to the files label: 4485 - 1800 - 60 = 2625 in the
    // example above. In a very low window the result is negative and the old height stays.
    step([&] { height(pictOperation, g(lblfiles).top - g(pictOperation).top - 60); });
}

// ---- Unit list

std::string frmFltUIU::TestoOperazione(const core::Variant& operazione) {
    if (operazione.isNull()) return "";
    // OPERAZIONE is a set of bits: 1 changed, 2 new, 4 cancelled. The new bit is tested first, so
    // a unit added and then changed (3) still reads "Ins".
    const std::int32_t op = UtilityVarie::NzLong(operazione);
    if (op & 2) return "Ins";
    if (op & 1) return "Mod";
    if (op & 4) return "Can";
    return "";
}

void frmFltUIU::ScriviRigaUiu(const localdb::Recordset& rs) {
    // The key is "U" and the unit's PKID_UIU, as in "U57"; unitaScelta and the double click drop
    // the first character to get the number back.
    const std::string key = "U" + std::to_string(UtilityVarie::NzLong(rs.field("PKID_UIU")));
    const std::pair<const char*, std::string> cells[] = {
        {"OP", TestoOperazione(rs.field("OPERAZIONE"))},
        {"UU", number(rs.field("UNIMM"))},
        {"CC", FieldText(rs.field("CATEGORIA"))},
        {"CL", FieldText(rs.field("CLASSE"))},
        {"MM", number(rs.field("MILLESIMI_TERRENO"))},
        {"CO", numberOr0(rs.field("CONSISTENZA"))},
        {"SC", numberOr0(rs.field("SUP_CAT"))},
        {"ZZ", FieldText(rs.field("ZONA"))},
        {"MZ", FieldText(rs.field("MICROZONA"))},
        {"RR", numberOr0(rs.field("RENDITA"))},
        {"NO", FieldText(rs.field("NOTE"))},
    };
    // Adding is tried first and a duplicate key means the unit is already listed, so its cells are
    // overwritten in place. This lets one method serve both the first fill and a later refresh.
    try {
        forms::ListItem& row = ListaUIU.add(key, "");
        for (const auto& [k, text] : cells) row.addSubItem(k, text);
    } catch (const core::RuntimeError& e) {
        // Errors other than the duplicate key go on to the caller.
        if (!forms::is(e, forms::KeyNotUnique)) throw;
        forms::ListItem& row = ListaUIU.item(key);
        for (const auto& [k, text] : cells) row.setSubItem(k, text);
    }
}

void frmFltUIU::AggiornaRigaUiu(std::int32_t PkidUiu) {
    localdb::Recordset rs = DbUiu.openRecordset("SELECT * FROM UIU WHERE PKID_UIU=" + std::to_string(PkidUiu),
                                                localdb::RecordsetType::ForwardOnly);
    // A key with no row in the package writes nothing and leaves the list as it is.
    if (!rs.eof()) ScriviRigaUiu(rs);
    rs.close();
}

void frmFltUIU::RimuoviUiu(std::int32_t PkidUiu, std::uint8_t& skip) {
    const std::string pk = std::to_string(PkidUiu);
    // The marker is read before TogliUnita touches the unit, because the branches below depend on
    // what it was before the cancel.
    const std::int32_t op = mdbUtil::GetFirstLong(DbUiu, "SELECT OPERAZIONE FROM UIU WHERE PKID_UIU=" + pk);
    // A unit's documents are its own rows, whatever number another unit has; a picture added in
    // the package stays new: confirmed again, the unit still sends it.
    TransformationRun::TogliUnita(DbUiu, "(" + pk + ")");
    // A unit added in the package (2, or 3 once changed) leaves the list altogether; a stored one
    // stays and its row is written again with its new marker.
    if (op & 2) {
        if (ListaUIU.find("U" + pk)) ListaUIU.remove("U" + pk);
    } else if ((op & 4) == 0) {
        AggiornaRigaUiu(PkidUiu);
    }
    // A unit already cancelled stays as it is: a repeat changes nothing.
    if (skip == 0) ControlliRiassuntivi();
}

// ---- Commands

bool frmFltUIU::modificabile() {
    // A kept package of an earlier run not yet settled: the load is read-only until it is.
    if (!conservatoFermo_.empty()) {
        // The reasons are tested in turn and the first that holds is the only one shown, so a
        // refused command gives a single box.
        prompt::MsgBox(conservatoFermo_, prompt::Exclamation);
        return false;
    }
    if (Modificabile == 0) {
        prompt::MsgBox(kNotOfficial);
        return false;
    }
    // A change now would be lost to the reload that follows the batch, or sent without it.
    if (invio_) {
        prompt::MsgBox(kInvioInSospeso, prompt::Exclamation);
        return false;
    }
    // A record of the journal could not be written or removed: a change would be lost.
    if (!bloccato_.empty()) {
        prompt::MsgBox(bloccato_, prompt::Exclamation);
        return false;
    }
    if (!conservaFallita_.empty()) {
        prompt::MsgBox(std::string(kConservazioneFallita) + conservaFallita_ + kConservazioneFallitaSeguito,
                       prompt::Exclamation);
        return false;
    }
    return true;
}

void frmFltUIU::blocca(const std::string& testo) {
    // The text is kept as well as shown: modificabile repeats it at each later attempt until the
    // member is emptied.
    bloccato_ = testo;
    prompt::MsgBox(bloccato_, prompt::Exclamation);
}

std::int32_t frmFltUIU::unitaScelta() {
    if (!modificabile()) return 0;
    // The refusal comes before the selection is looked at, so a read-only package never asks for a
    // unit to be chosen.
    forms::ListItem* row = ListaUIU.selectedItem();
    if (!row) prompt::MsgBox(kSelectUnit, prompt::Information);
    // The result 0 covers both a refusal and no selection; the person has already seen the box in
    // either case.
    return row ? std::stoi(row->key().substr(1)) : 0;
}

void frmFltUIU::modificaUnita(std::int32_t PkidUiu) {
    if (!EditorUiu) return;
    // For a new unit PkidUiu is 0 and the real key comes back in done.PkidUiu, which is why the
    // row is refreshed by that one.
    const EsitoEditor done = EditorUiu(DbUiu, PkidUiu, 0, false);
    if (done.Salvato == 1) {
        AggiornaRigaUiu(done.PkidUiu);
        ControlliRiassuntivi();
        // The copy is made only after a saved edit; a closed editor without a save leaves the
        // package unchanged.
        ConservaPacchetto();
    }
}

void frmFltUIU::cmdAggiungi_Click() {
    if (modificabile()) modificaUnita(0);
}

void frmFltUIU::cmdModifica_Click() {
    // The 0 of unitaScelta must stop here: passed on, modificaUnita would take it as a request for
    // a new unit.
    if (const std::int32_t pk = unitaScelta()) modificaUnita(pk);
}

void frmFltUIU::ListaUIU_DblClick() {
    forms::ListItem* row = ListaUIU.selectedItem();
    if (!row || !EditorUiu) return;
    // Opened read-only, so modificabile is not asked and units can be viewed at versions that
    // allow no change.
    EditorUiu(DbUiu, std::stoi(row->key().substr(1)), 0, true);
}

void frmFltUIU::cmdRimuovi_Click() {
    // The summary box follows the cancel at once, so a cancel that brings the thousandths back
    // within 1000 no longer blocks the save.
    std::uint8_t skip = 0;
    if (const std::int32_t pk = unitaScelta()) {
        RimuoviUiu(pk, skip);
        ConservaPacchetto();
    }
}

void frmFltUIU::ListaUIU_ColumnClick(int column) {
    // The sort key is one less than the column the click reports: a click reported as column 3
    // sorts by key 2.
    ListaUIU.setSortKey(column - 1);
    ListaUIU.setSorted(true);
}

void frmFltUIU::lblOperazione_Click() {
    // modificabile comes first, so its box explains a refusal even when no menu hook is set.
    if (modificabile() && MenuLavorazione) MenuLavorazione(lblOperazione.clickPosition());
}
