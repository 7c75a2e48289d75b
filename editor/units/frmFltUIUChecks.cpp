// The unit workspace's summary box, the uniqueness check of flat numbers, the check that no unit
// of the package changed on the server since the load, and the drawing of the pending
// transformation.
#include <QTreeWidget>
#include <QWidget>
#include <optional>
#include <vector>

#include "editor/units/frmFltUIU.h"
#include "editor/units/SinceLoadCheck.h"
#include "editor/common/FieldText.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/UtilityVarie.h"
#include "foundation/text/clsFastString.h"
#include "platform/core/NumberText.h"
#include "platform/prompt/Prompter.h"

namespace {

constexpr const char* kLiveAddresses = "OPERAZIONE <> 4 OR OPERAZIONE IS NULL";
constexpr const char* kNotChecked = "Controllo univocit\xC3\xA0 interni non eseguito";

// The values of the first column of a local read that are not Null, as text, joined by commas.
std::string joinedColumn(localdb::Database& db, const std::string& sql) {
    clsFastString list;
    bool first = true;
    localdb::Recordset rs = db.openRecordset(sql, localdb::RecordsetType::ForwardOnly);
    for (; !rs.eof(); rs.moveNext()) {
        if (rs.field(0).isNull()) continue;
        if (!first) list.Add(",");
        list.Add(UtilityVarie::ToText(rs.field(0)));
        first = false;
    }
    return list.GetStr();
}

}  // namespace

void frmFltUIU::setCtrlRow(const std::string& key, int image, const std::string& text) {
    forms::ListItem* row = lstCtrl.find(key);
    if (!row) {
        row = &lstCtrl.add(key, "");
        row->addSubItem("SS", text);
    } else {
        row->setSubItem("SS", text);
    }
    if (image > 0) row->setSmallIcon(image, Immagine(image));
    row->item().setToolTip(2, QString::fromStdString(text));  // the whole text where the box is narrow
}

void frmFltUIU::clearBold() {
    for (int i = 1; i <= ListaUIU.count(); ++i) ListaUIU.item(i).setSubItemBold("UU", false);
}

void frmFltUIU::ControlliRiassuntivi() {
    AnomalieBloccanti = 0;
    const std::int32_t unlocated = mdbUtil::GetFirstLong(
        DbUiu,
        "SELECT Count(*) FROM UIU LEFT JOIN CIVIUIU ON UIU.PKID_UIU = CIVIUIU.PKID_UIU WHERE (((CIVIUIU.PKID_CIVI) Is "
        "Null) AND ((UIU.OPERAZIONE)<>4 Or (UIU.OPERAZIONE) Is Null))");
    if (unlocated < 1)
        setCtrlRow("X1", 1, "Tutte le unit\xC3\xA0 sono localizzate");
    else
        setCtrlRow("X1", 2, "Non tutte le unit\xC3\xA0 sono localizzate");
    const std::int32_t thousandths = mdbUtil::GetFirstLong(
        DbUiu, "SELECT SUM(MILLESIMI_TERRENO) FROM UIU WHERE OPERAZIONE <> 4 or OPERAZIONE IS NULL");
    if (thousandths > 1000) {
        setCtrlRow("X2", 2, "La somma dei millesimi \xC3\xA8 > 1000");
        ++AnomalieBloccanti;
    } else {
        setCtrlRow("X2", 1, "La somma dei millesimi \xC3\xA8 <= 1000");
    }
    lstStradeCivici.clear();
    localdb::Recordset rs = DbUiu.openRecordset(
        std::string("SELECT PREFISSO,NOME,CIVICO FROM CIVIUIU WHERE ") + kLiveAddresses +
            " GROUP BY PREFISSO,NOME,CIVICO ORDER BY NOME,PREFISSO,CIVICO",
        localdb::RecordsetType::ForwardOnly);
    for (int n = 1; !rs.eof(); rs.moveNext(), ++n) {
        forms::ListItem& row = lstStradeCivici.add("X" + std::to_string(n), "");
        row.addSubItem("PP", FieldText(rs.field("PREFISSO")));
        row.addSubItem("NN", FieldText(rs.field("NOME")));
        row.addSubItem("CC", FieldText(rs.field("CIVICO")));
    }
    rs.close();
    disegna_lavorazione();
    if (CaricaDocumentazione) CaricaDocumentazione(0);
}

forms::ListItem& frmFltUIU::RigaControlloInterni() {
    // A row already there keeps its image.
    setCtrlRow("X3", lstCtrl.find("X3") ? 0 : 1, kNotChecked);
    return lstCtrl.item("X3");
}

std::int32_t frmFltUIU::VerificaInterni() {
    const std::string houses =
        joinedColumn(DbUiu, std::string("SELECT PKID_CIVI FROM CIVIUIU WHERE ") + kLiveAddresses + " GROUP BY PKID_CIVI");
    if (houses.empty()) {
        // Nothing to compare: no unit stays marked from an earlier check.
        clearBold();
        return 0;
    }
    std::int32_t result = 0;
    DbUiu.execute("DELETE FROM CTRLCU");
    const std::string read =
        "SELECT PKID_UIU,PKID_CIVI,SCALA,PIANO,INTERNO FROM KEBOCIVI_UIU WHERE PKID_CIVI IN (" + houses +
        ") AND DATA_FINE_VAL=" + UtilityVarie::SqlDate(core::Variant(kOfficialVersion));
    if (SidSde::SelectToMdbTable(CurrentUser, read, 5, DbUiu.name(), "CTRLCU", "", 0) != 0) {
        result = 1;
    } else {
        // The package's addresses stand for the server's of every unit that exists there, found
        // by its server key.
        DbUiu.execute(std::string("DELETE FROM CTRLCU WHERE ORIGINE IS NULL AND PKID_UIU IN (SELECT ") + SinceLoadCheck::kChiaveServer +
                      " FROM UIU)");
        DbUiu.execute(std::string("INSERT INTO CTRLCU(PKID_UIU,PKID_CIVI,SCALA,PIANO,INTERNO,ORIGINE) SELECT "
                                  "PKID_UIU,PKID_CIVI,SCALA,PIANO,INTERNO,1 FROM CIVIUIU WHERE ") +
                      kLiveAddresses);
        clearBold();
        // One flat (house number, staircase, floor, flat; a missing value equals a missing value)
        // on two rows: held by two units, or listed twice for one unit.
        localdb::Recordset rs = DbUiu.openRecordset(
            "SELECT DISTINCT A.PKID_UIU FROM CTRLCU A WHERE A.ORIGINE = 1 AND EXISTS (SELECT 1 FROM CTRLCU B WHERE "
            "B.PKID_CIVI IS A.PKID_CIVI AND B.SCALA IS A.SCALA AND B.PIANO IS A.PIANO AND B.INTERNO IS A.INTERNO "
            "AND B.rowid <> A.rowid) ORDER BY A.PKID_UIU",
            localdb::RecordsetType::ForwardOnly);
        std::int32_t marked = 0;
        for (; !rs.eof(); rs.moveNext()) {
            if (forms::ListItem* row = ListaUIU.find("U" + std::to_string(UtilityVarie::NzLong(rs.field(0))))) {
                row->setSubItemBold("UU", true);
                ++marked;
            }
        }
        rs.close();
        ListaUIU.widget().update();
        result = marked > 0 ? 2 : 0;
    }
    DbUiu.execute("DELETE FROM CTRLCU");
    return result;
}

std::optional<std::string> frmFltUIU::CambiateDopoIlCaricamento() {
    const std::optional<std::vector<SinceLoadCheck::Cambio>> changed =
        SinceLoadCheck::Verifica(SinceLoadCheck::DalPacchetto(DbUiu, ParticellaCorrente, CurrentUser));
    if (!changed) return std::nullopt;
    return SinceLoadCheck::Testo(*changed);
}

bool frmFltUIU::PacchettoAggiornato() {
    const std::optional<std::string> changed = CambiateDopoIlCaricamento();
    if (!changed) {
        prompt::MsgBox(kSalvataggioFallito, prompt::Exclamation);
        return false;
    }
    if (changed->empty()) return true;
    // The flat check read another save's versions beside the package's: it tells nothing.
    clearBold();
    RigaControlloInterni();
    // No is the default: Enter keeps the package and its changes.
    if (prompt::MsgBox(std::string(kCambiataSulServer) + *changed + ".\r" + kCaricareDiNuovo,
                       prompt::YesNo | prompt::Exclamation | prompt::DefaultButton2) == prompt::Yes)
        ImpostaEstremiCorrent(false);
    return false;
}

std::int32_t frmFltUIU::MostraEsitoInterni() {
    const std::int32_t result = VerificaInterni();
    RigaControlloInterni();
    if (result == 0)
        setCtrlRow("X3", 1, "Gli interni non generano conflitti");
    else if (result == 1)
        setCtrlRow("X3", 2, kInterniNonControllati);
    else
        setCtrlRow("X3", 2, "Gli interni specificati non sono univoci");
    return result;
}

void frmFltUIU::removeBoxes() {
    for (int i = 1; i <= boxesDrawn_; ++i)
        if (lblPart.exists(i)) lblPart.unload(i);
    boxesDrawn_ = 0;
}

void frmFltUIU::disegna_lavorazione() {
    removeBoxes();
    pictOperation.cls();
    // Several transformations of the same earliest date: the smallest identifier is pending.
    const std::int32_t id = mdbUtil::GetFirstLong(DbUiu, "SELECT ID_TRASF FROM FRAZ ORDER BY DATA_LAV, ID_TRASF");
    const std::string key = std::to_string(id);
    const std::optional<int> kind =
        TransformationLayout::KindOf(mdbUtil::GetFirstValue(DbUiu, "SELECT FLAG_TIPO_TRASF FROM FRAZ WHERE ID_TRASF=" + key));
    IdTrasfCorrente = id;
    if (id <= 0) {
        lblOperazione.setCaption(TransformationLayout::kNoTransformation);
        return;
    }
    const std::optional<std::string> caption = kind ? TransformationLayout::Caption(*kind) : std::nullopt;
    if (!caption) return;
    lblOperazione.setCaption(*caption);

    auto parcels = [&](const std::string& side) {
        std::vector<std::string> out;
        const std::string cols = "PART_" + side + ",SUB_" + side + ",UNIMM_" + side;
        localdb::Recordset rs = DbUiu.openRecordset(
            "SELECT " + cols + " FROM FRAZ WHERE ID_TRASF=" + key + " GROUP BY " + cols + " ORDER BY " + cols,
            localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) {
            const core::Variant unit = rs.field(2);
            out.push_back(TransformationLayout::BoxText(FieldText(rs.field(0)),
                                                        FieldText(rs.field(1)),
                                                        unit.isNull() ? "" : UtilityVarie::ToText(unit)));
        }
        return out;
    };
    TransformationLayout::Frame frame;
    frame.pictureWidth = pictOperation.geometry().width;
    frame.titleTop = lblOperazione.geometry().top;
    frame.titleHeight = lblOperazione.geometry().height;
    const forms::Geometry box = lblPart(0).geometry();
    frame.boxLeft = box.left;
    frame.boxWidth = box.width;
    frame.boxHeight = box.height;
    const TransformationLayout::Drawing drawing =
        TransformationLayout::Layout(*kind, frame, parcels("MADRE"), parcels("FIGLIA"));
    for (const TransformationLayout::Box& b : drawing.boxes) {
        forms::Label& label = lblPart.load(++boxesDrawn_);
        label.move(b.left, b.top);
        label.setVisible(true);
        label.setCaption(b.text);
    }
    for (const TransformationLayout::Line& l : drawing.lines) pictOperation.line(l.x1, l.y1, l.x2, l.y2);
}
