/*
 * Keeps each parcel twice, as a record of PARTICELLE in part.mdb and as a row of the list view,
 * tied by one number: PKPART 7 is the row with key "P7". onLoad builds the columns and opens the
 * database, which the adding, removing and current-parcel methods need open. Parcels come in
 * through AggiungiParticella, which seeks before it inserts, so a repeat yields the number already
 * given. InUnaAzione puts additions or a removal in one transaction and brings the list back in
 * step when it fails. SetCurrentPart copies a record into the shared ParticellaCorrente, and
 * MostraCorrente goes the other way.
 */
#include "editor/stack/frmStackUiu.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <filesystem>

#include "editor/stack/frmEstremiPart.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/Utf8.h"
#include "platform/forms/WindowStyle.h"
#include "platform/prompt/Prompter.h"

namespace {

// The three pictures of the bar: add, remove, make current.
forms::ImageList ImageList2() {
    // Kind 1 draws both bars, a green plus; kind 2 only the level one, a red minus; kind 3 a blue
    // tick.
    auto draw = [](int kind) {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(kind == 1 ? QColor(0, 128, 0) : kind == 2 ? QColor(192, 0, 0) : QColor(0, 0, 160), 2.5));
        if (kind != 3) g.drawLine(3, 8, 13, 8);
        if (kind == 1) g.drawLine(8, 3, 8, 13);
        if (kind == 3) g.drawPolyline(QPolygon({QPoint(3, 8), QPoint(7, 12), QPoint(13, 4)}));
        return QIcon(p);
    };
    // The order counts: the toolbar's buttons name their pictures by the numbers 1, 2 and 3.
    return {draw(1), draw(2), draw(3)};
}

std::string PartPath() { return (std::filesystem::path(TempFolder) / "part.mdb").string(); }

}  // namespace

frmStackUiu::frmStackUiu()
    : Form("frmStackUiu", {.at = {0, 0, 3180, 7680}}),
      Toolbar1(*this, "Toolbar1",
               {.alignTop = true,
                .height = 330,
                .images = ImageList2(),
                .buttons = {{"add", "Aggiungi particella", 1},
                            {"rem", "Rimuovi particella (dalla lista)", 2},
                            {"corr", "Imposta particella come corrente", 3}}}) {
    forms::borderless(*this);
    auto& label = static_cast<QLabel&>(LBLPART.widget());
    label.setAlignment(Qt::AlignCenter);
    label.setFrameStyle(QFrame::Box | QFrame::Plain);
    Toolbar1.ButtonClick = [this](forms::ToolbarButton& b) { Toolbar1_ButtonClick(b); };
}

void frmStackUiu::onLoad() {
    FormRegistry().AddForm(*this);
    // The list's columns are part of its design; an unload takes them with it.
    listap.addColumn("ID", "N", 500);
    listap.addColumn("CF", "C.F.", 600);
    listap.addColumn("FO", "Fog.", 600);
    listap.addColumn("PA", "Part.", 800);
    listap.addColumn("SU", "Sub", 500);

    if (dbOpen_ == 0) ApriDbParticelle();
    // A failed opening leaves dbOpen_ at 0; the form then unloads itself, because no addition can
    // work without the database.
    if (dbOpen_ == 0) unload();
}

void frmStackUiu::onUnload(bool&) {
    FormRegistry().RemForm(*this);
    // The record set was opened from db_, so it is closed before it. AggiungiParticella opens it
    // again when it next finds it closed.
    if (byParcel_.isOpen()) byParcel_.close();
    if (dbOpen_ != 0) {
        db_.close();
        dbOpen_ = 0;
    }
}

void frmStackUiu::resetMembers() {
    // Numbering may restart at 1 only along with empty tables, as ApriDbParticelle leaves them;
    // otherwise the unique index PART would refuse the repeated number.
    counter_ = 0;
    lastPk_ = 0;
    lastItem_ = nullptr;
}

void frmStackUiu::onResize() {
    // The list takes the room below its top less a margin of 60: a form 7680 high with the list at
    // 720 gives 6900.
    const int height = geometry().height - listap.geometry().top - 60;
    // A window shorter than the list's top keeps the list as it was.
    if (height < 0) return;
    const forms::Geometry g = listap.geometry();
    listap.move(g.left, g.top, g.width, height);
}

void frmStackUiu::createSchema() {
    db_.execute("CREATE TABLE PARTICELLE(PKPART LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3))");
    db_.execute("CREATE UNIQUE INDEX PART ON PARTICELLE(PKPART)");
    // AggiungiParticella passes its seek values in this column order, so the two must change
    // together. The index also keeps a parcel from being stored twice.
    db_.execute("CREATE UNIQUE INDEX PARTCAT ON PARTICELLE(COD_NAZIONALE,FOGLIO,PARTICELLA,SUB)");
    db_.execute("CREATE TABLE PARTUNIMM(PKPART LONG, UNIMM LONG)");
    db_.execute("CREATE UNIQUE INDEX PARTUNIMM ON PARTUNIMM(PKPART,UNIMM)");
}

// Tries the existing file first and empties it; if that fails, the file is deleted and control
// falls through to the creation below. A core::RuntimeError there ends with the database closed
// and dbOpen_ at 0, which onLoad reads as failure.
void frmStackUiu::ApriDbParticelle() {
    const std::string path = PartPath();
    try {
        if (std::filesystem::exists(path)) {
            try {
                db_ = localdb::Database::open(path);
                db_.beginTrans();
                try {
                    db_.execute("DELETE FROM PARTICELLE");
                    db_.execute("DELETE FROM PARTUNIMM");
                    db_.commitTrans();
                } catch (const core::RuntimeError&) {
                    // Ends the transaction before the outer handler closes and removes the file.
                    db_.rollback();
                    throw;
                }
                dbOpen_ = 1;
                return;
            } catch (const core::RuntimeError&) {
                // A file left damaged by an earlier run is made anew.
                if (db_.isOpen()) db_.close();
                localdb::removeDatabaseFile(path);
            }
        }
        db_ = localdb::Database::create(path, localdb::kLangGeneral);
        createSchema();
        // Closed and opened again, so that a new file ends as a found one does: opened through
        // Database::open, with empty tables.
        db_.close();
        db_ = localdb::Database::open(path);
        dbOpen_ = 1;
    } catch (const core::RuntimeError&) {
        if (db_.isOpen()) db_.close();
        dbOpen_ = 0;
    }
}

std::int32_t frmStackUiu::AggiungiParticella(std::string& aCf, std::int32_t& aFo, std::string& aPart,
                                             std::string& aSub, std::uint8_t& Selezionala) {
    // An absent sub is always stored and sought as one blank, so the same parcel is found again
    // and not added twice. aSub is a reference: the caller's string changes too.
    if (aSub.empty()) aSub = " ";
    namespace u8 = core::utf8;
    if (u8::length(aCf) > 4 || aPart.empty() || u8::length(aPart) > 5 || u8::length(aSub) > 3) {
        prompt::MsgBox("Particella non aggiunta: il codice del comune ha al massimo 4 caratteri, la particella da 1 "
                       "a 5 e il sub al massimo 3.",
                       prompt::Exclamation);
        return 0;
    }
    // The table on PARTCAT stays open with the database: each addition only seeks and inserts.
    if (!byParcel_.isOpen()) {
        byParcel_ = db_.openRecordset("PARTICELLE", localdb::RecordsetType::Table);
        byParcel_.setIndex("PARTCAT");
    }
    localdb::Recordset& rs = byParcel_;
    rs.seek("=", {core::Variant(aCf), core::Variant(aFo), core::Variant(aPart), core::Variant(aSub)});
    if (rs.noMatch()) {
        // The number is used up even if update() fails, so PKPART may have gaps but no repeats.
        ++counter_;
        rs.addNew();
        rs.setField("PKPART", core::Variant(counter_));
        rs.setField("COD_NAZIONALE", core::Variant(aCf));
        rs.setField("FOGLIO", core::Variant(aFo));
        rs.setField("PARTICELLA", core::Variant(aPart));
        rs.setField("SUB", core::Variant(aSub));
        try {
            rs.update();
        } catch (const core::RuntimeError&) {
            rs.cancelUpdate();  // the kept record set is ready for the next seek
            throw;
        }
        lastPk_ = counter_;
        // The row is added only after update() has succeeded, so a refused record leaves nothing
        // in the list.
        forms::ListItem& row = listap.add("P" + std::to_string(counter_), std::to_string(counter_));
        if (inAction_) actionRows_.push_back(row.key());
        row.addSubItem("CF", aCf);
        row.addSubItem("FO", std::to_string(aFo));
        // Only the shown text is stripped; the record keeps aPart as it came, and SetCurrentPart
        // reads it from there.
        row.addSubItem("PA", UtilityVarie::StripLeadingZeros(aPart));
        row.addSubItem("SU", aSub);
        lastItem_ = &row;
    } else {
        // Already on the stack: its first number is returned, and neither a record nor a row is
        // added.
        lastPk_ = rs.field("PKPART").toLong();
    }
    if (Selezionala == 1) {
        // Within an action only its last selection shows, once the action is done.
        if (inAction_)
            actionSelection_ = "P" + std::to_string(lastPk_);
        else
            selectRow("P" + std::to_string(lastPk_));
    }
    return lastPk_;
}

void frmStackUiu::selectRow(const std::string& key) {
    if (forms::ListItem* row = listap.find(key)) {
        row->setSelected(true);
        row->ensureVisible();
    }
}

void frmStackUiu::InUnaAzione(const std::function<void()>& work) {
    if (inAction_) {
        work();
        return;
    }
    db_.beginTrans();
    inAction_ = true;
    actionRows_.clear();
    actionSelection_.clear();
    try {
        work();
        // The commit stands inside the try, so a commit that throws also takes the action's rows
        // off the list.
        db_.commitTrans();
    } catch (...) {
        inAction_ = false;
        // An error of the rollback itself is dropped, so that the caller gets the one that stopped
        // the work.
        try {
            db_.rollback();
        } catch (const core::RuntimeError&) {
        }
        // The rows the rollback took back leave the list too; their numbers are not given again.
        for (const std::string& key : actionRows_) {
            // The pointer is cleared before its row is removed, or it would point at a row that is
            // gone.
            if (lastItem_ && lastItem_->key() == key) lastItem_ = nullptr;
            listap.remove(key);
        }
        actionRows_.clear();
        // The last selection may be a parcel that was there before the action, and is then still
        // shown. If the action had added it, its key is gone and selectRow does nothing.
        if (!actionSelection_.empty()) selectRow(actionSelection_);
        throw;
    }
    inAction_ = false;
    actionRows_.clear();
    if (!actionSelection_.empty()) selectRow(actionSelection_);
}

void frmStackUiu::SetCurrentPart(std::int32_t& Idp) {
    // A record set of its own, because this seek goes by number on PART while byParcel_ must stay
    // on PARTCAT for the additions.
    localdb::Recordset rs = db_.openRecordset("PARTICELLE", localdb::RecordsetType::Table);
    rs.setIndex("PART");
    rs.seek("=", {core::Variant(Idp)});
    if (rs.noMatch()) {
        // For an unknown number only Livello changes; the other fields keep their old values, so
        // readers must test for Livello 4 first.
        ParticellaCorrente.Livello = 0;
    } else {
        ParticellaCorrente.Livello = 4;
        ParticellaCorrente.COD_NAZIONALE = rs.field("COD_NAZIONALE").toString();
        ParticellaCorrente.FOGLIO = rs.field("FOGLIO").toLong();
        ParticellaCorrente.PARTICELLA = rs.field("PARTICELLA").toString();
        ParticellaCorrente.SUB = rs.field("SUB").toString();
    }
    rs.close();
}

void frmStackUiu::RimuoviParticella(std::int32_t pk) {
    const std::string key = "P" + std::to_string(pk);
    // The records go first: if the transaction fails, the error leaves here with the list still
    // whole.
    InUnaAzione([&] {
        db_.execute("DELETE FROM PARTICELLE WHERE PKPART=" + std::to_string(pk));
        db_.execute("DELETE FROM PARTUNIMM WHERE PKPART=" + std::to_string(pk));
    });
    int position = 0;
    if (forms::ListItem* row = listap.find(key)) {
        position = row->index();
        if (row == lastItem_) lastItem_ = nullptr;
        listap.remove(key);
    }
    // The selection passes to the row that moves into the gap. Of five rows, removing the third
    // selects the new third, and removing the fifth selects the fourth; removing the only row
    // brings position to 0 and selects nothing.
    if (position > listap.count()) --position;
    if (listap.count() > 0 && position == 0) position = 1;
    if (position > 0) listap.item(position).setSelected(true);
}

void frmStackUiu::Toolbar1_ButtonClick(forms::ToolbarButton& button) {
    const std::string& key = button.key();
    if (key == "add") {
        frmEstremiPart dialog;
        dialog.load();
        dialog.BeccaDefaults();
        dialog.show(forms::ShowMode::Modal);
        if (EstremiScelti.Livello == 4) {
            std::uint8_t select = 1;
            AggiungiParticella(EstremiScelti.COD_NAZIONALE, EstremiScelti.FOGLIO, EstremiScelti.PARTICELLA,
                               EstremiScelti.SUB, select);
        }
        dialog.unload();
        // "add" ends here because it needs no selected row and must work on an empty list; the
        // other buttons need one.
        return;
    }
    forms::ListItem* row = listap.selectedItem();
    if (!row) return;
    // The row's key carries the number after its "P": "P12" gives 12.
    std::int32_t pk = std::stoi(row->key().substr(1));
    if (key == "rem") {
        RimuoviParticella(pk);
    } else if (key == "corr") {
        SetCurrentPart(pk);
        if (ImpostaEstremiCorrent) ImpostaEstremiCorrent();
        MostraCorrente();
    }
}

void frmStackUiu::MostraCorrente() {
    if (ParticellaCorrente.Livello != 4) return;
    // Copies, because AggiungiParticella takes references and may write a blank into an empty sub;
    // ParticellaCorrente stays as it was.
    std::string cf = ParticellaCorrente.COD_NAZIONALE, part = ParticellaCorrente.PARTICELLA,
                sub = ParticellaCorrente.SUB;
    std::int32_t sheet = ParticellaCorrente.FOGLIO;
    std::uint8_t select = 1;
    AggiungiParticella(cf, sheet, part, sub, select);
}

frmStackUiu& ParcelStack() {
    static frmStackUiu* f = new frmStackUiu();  // lives to the end of the run, like the program's windows
    return *f;
}
