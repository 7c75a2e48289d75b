// The work package of the unit workspace: creating and opening uiu.mdb, and loading the current
// parcel into it from the server.
#include <algorithm>
#include <filesystem>

#include "editor/units/frmFltUIU.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/FileSystemObject.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/RuntimeError.h"
#include "platform/prompt/Prompter.h"
#include "platform/remotedb/TableSink.h"

namespace fs = std::filesystem;

namespace {

// UIU and TUIU end in PKID_SERVER, the server key of a unit fetched from another parcel (its
// PKID_UIU is a fresh package key when the server's was taken); Null for the other units, whose
// PKID_UIU is their server key unless the package made them.
const char* const kTables[] = {
    "CREATE TABLE UIU (PKID_UIU LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), "
    "UNIMM LONG, DATA_INIZIO_VAL TEXT(14), DATA_FINE_VAL TEXT(14), DATA_LAV TEXT(14), CATEGORIA TEXT(3), "
    "CLASSE TEXT(2), CONSISTENZA DOUBLE, SUP_CAT DOUBLE, MILLESIMI_TERRENO LONG, ZONA TEXT(3), MICROZONA TEXT(3), "
    "RENDITA DOUBLE, [NOTE] TEXT(255), UTENTE TEXT(20), OPERAZIONE LONG, PKID_SERVER LONG)",
    "CREATE TABLE TUIU (PKID_UIU LONG, COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), "
    "UNIMM LONG, DATA_INIZIO_VAL TEXT(14), DATA_FINE_VAL TEXT(14), DATA_LAV TEXT(14), CATEGORIA TEXT(3), "
    "CLASSE TEXT(2), CONSISTENZA DOUBLE, SUP_CAT DOUBLE, MILLESIMI_TERRENO LONG, ZONA TEXT(3), MICROZONA TEXT(3), "
    "RENDITA DOUBLE, [NOTE] TEXT(255), UTENTE TEXT(20), OPERAZIONE LONG, PKID_SERVER LONG)",
    "CREATE TABLE CATEGORIE (CODE TEXT(3), DESCRIPTION TEXT(255))",
    // A house number and its street's prefix and name as the registers hold them, of any length:
    // what the registers took never keeps a unit from its address or its parcel from loading.
    "CREATE TABLE CIVIUIU (PKID_CIVI LONG, PKID_UIU LONG, PKID_STRA LONG, CIVICO MEMO, PREFISSO MEMO, "
    "NOME MEMO, SCALA TEXT(10), PIANO LONG, INTERNO LONG, OPERAZIONE LONG)",
    "CREATE TABLE TCIVIUIU (PKID_CIVI LONG, PKID_UIU LONG, PKID_STRA LONG, CIVICO MEMO, PREFISSO MEMO, "
    "NOME MEMO, SCALA TEXT(10), PIANO LONG, INTERNO LONG, OPERAZIONE LONG)",
    "CREATE TABLE CTRLCU (PKID_UIU LONG, PKID_CIVI LONG, SCALA TEXT(10), PIANO LONG, INTERNO LONG, ORIGINE LONG)",
    "CREATE TABLE FRAZ (COD_NAZIONALE TEXT(4), FOGLIO LONG, ID_TRASF LONG, PART_MADRE TEXT(5), SUB_MADRE TEXT(3), "
    "UNIMM_MADRE LONG, PART_FIGLIA TEXT(5), SUB_FIGLIA TEXT(3), UNIMM_FIGLIA LONG, FLAG_TIPO_DOC TEXT(1), "
    "FLAG_TIPO_TRASF TEXT(1), DATA_LAV TEXT(14), FLAG_LAVO TEXT(1), FLAG_MOTI TEXT(1), DESC_MOTI TEXT(255), "
    "PROT_TIF TEXT(11), PROG_TIFF TEXT(2), PAG_DESCR TEXT(2), SE_ROW_ID LONG)",
    // A document row ends in PKID_UIU, the unit it belongs to (UIU.PKID_UIU): a unit's documents
    // follow the unit, whatever number it or another unit takes. UNIMM is the unit's number, the
    // one the document goes out under.
    "CREATE TABLE IMMUIU (UNIMM LONG, PROG_IMM LONG, NOMEFILE TEXT(20), DESCRIZIONE TEXT(70), STATO LONG, "
    "PHNAME TEXT(20), PKID_UIU LONG)",
    "CREATE TABLE TIMMUIU (UNIMM LONG, PROG_IMM LONG, NOMEFILE TEXT(20), DESCRIZIONE TEXT(70), STATO LONG, "
    "PHNAME TEXT(20), PKID_UIU LONG)",
    "CREATE TABLE PLAV (COD_NAZIONALE TEXT(4), FOGLIO LONG, PARTICELLA TEXT(5), SUB TEXT(3), DATA_LAV_P_GIS TEXT(14), "
    "DATA_LAV_T_GIS TEXT(14), COD_LAVORAZIONE TEXT(1), UTENTE TEXT(20), DATA_LAV TEXT(14), ID_LAV LONG, "
    "PROG_LAV LONG, MOTI_RICH LONG, [NOTE] TEXT(255), UNIMM LONG, OPERAZIONE LONG)",
};

constexpr const char* kCategories =
    "SELECT CODE,DESCRIPTION FROM KEBODECO WHERE TABLENAME='KEBOUIU' AND FIELDNAME='CATEGORIA'";

std::string PackagePath() { return (fs::path(TempFolder) / "uiu.mdb").string(); }

// The package lives for one run in the temp folder, which every start empties: its writes need
// not wait for the disk, and its journal stays in memory.
localdb::Database OpenPackage(const std::string& path) {
    localdb::Database db = localdb::Database::open(path);
    db.execute("PRAGMA synchronous=OFF");
    db.execute("PRAGMA journal_mode=MEMORY");
    return db;
}

std::string Stamp(const std::string& column) { return "TO_CHAR(" + column + ",'YYYYMMDDHH24MISS')"; }

std::string ValidAt(const std::string& prefix, const std::string& date) {
    return prefix + "DATA_INIZIO_VAL<=" + date + " AND " + prefix + "DATA_FINE_VAL>=" + date;
}

// Every file of current/ but the ones named in `keep`.
void EmptyCurrentDocuments(const std::vector<std::string>& keep) {
    fso::FileSystemObject& files = mdbUtil::FileSystem();
    const fs::path folder = fs::path(DownloadFolder) / "current";
    if (!files.FolderExists(folder)) return;
    for (const fs::path& f : files.Files(folder))
        if (std::find(keep.begin(), keep.end(), f.filename().string()) == keep.end()) files.DeleteFile(f, true);
}

}  // namespace

void frmFltUIU::ApriDbUiu() {
    const std::string path = PackagePath();
    try {
        leggiConservato();
        leggiInvio();
        if (fs::exists(path)) {
            DbUiu = OpenPackage(path);
            DbUiu.execute("DELETE FROM UIU");
            DbUiuAperto = 1;
            return;
        }
        {
            localdb::Database created = localdb::Database::create(path, localdb::kLangGeneral);
            for (const char* sql : kTables) created.execute(sql);
            created.close();
        }
        DbUiu = OpenPackage(path);
        if (SidSde::SelectToMdbTable(CurrentUser, kCategories, 2, path, "CATEGORIE", "", 0) == 0) {
            DbUiuAperto = 1;
            return;
        }
    } catch (const core::RuntimeError&) {
        // A file that cannot be made or opened ends like a failed category read.
    }
    // A package without its categories is not left for a later open to take.
    if (DbUiu.isOpen()) DbUiu.close();
    DbUiuAperto = 0;
    std::error_code ec;
    if (fs::exists(path, ec)) localdb::removeDatabaseFile(path);
}

std::vector<frmFltUIU::DocumentoSenzaUnita> frmFltUIU::completaPacchetto() {
    // Adds `column` to the tables that lack it; whether any did.
    auto aggiungi = [this](std::initializer_list<const char*> tables, const char* column) {
        bool aggiunta = false;
        for (const char* table : tables) {
            try {
                mdbUtil::GetFirstLong(DbUiu, std::string("SELECT COUNT(") + column + ") FROM " + table);
            } catch (const core::RuntimeError&) {
                DbUiu.execute(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " LONG");
                aggiunta = true;
            }
        }
        return aggiunta;
    };
    // Such a package's fetched units, inserted with their server dates, kept their server keys.
    if (aggiungi({"UIU", "TUIU"}, "PKID_SERVER"))
        DbUiu.execute("UPDATE UIU SET PKID_SERVER=PKID_UIU WHERE (OPERAZIONE & 2) <> 0 AND DATA_INIZIO_VAL <> ''");
    if (!aggiungi({"IMMUIU", "TIMMUIU"}, "PKID_UIU")) return {};
    // Such a package filed documents by number. The only unit of a number takes them all; beside
    // another unit of it, a document goes by the mark that version gave it: cancelled with its
    // unit (STATO 4) to the cancelled unit, new (STATO 1) to the live one, read from the server
    // to the unit read from the server. Each when the number has exactly one such unit.
    const char* const regole[][2] = {
        {"1=1", "1=1"},
        {"STATO=4", "(IFNULL(U.OPERAZIONE, 0) & 4) <> 0"},
        {"STATO=1", "(IFNULL(U.OPERAZIONE, 0) & 4) = 0"},
        {"IFNULL(STATO, 0) IN (0, 2)", "((IFNULL(U.OPERAZIONE, 0) & 2) = 0 OR U.PKID_SERVER IS NOT NULL)"},
    };
    for (const auto& [documento, unita] : regole) {
        const std::string di = std::string(" FROM UIU U WHERE U.UNIMM=IMMUIU.UNIMM AND ") + unita;
        DbUiu.execute("UPDATE IMMUIU SET PKID_UIU=(SELECT U.PKID_UIU" + di + ") WHERE PKID_UIU IS NULL AND " +
                      documento + " AND (SELECT COUNT(*)" + di + ")=1");
    }
    // The others cannot be told apart: they leave the package, which would send them under the
    // number, whatever unit holds it.
    std::vector<DocumentoSenzaUnita> senza;
    {
        localdb::Recordset rs = DbUiu.openRecordset(
            "SELECT UNIMM, NOMEFILE, STATO FROM IMMUIU WHERE PKID_UIU IS NULL ORDER BY UNIMM, PROG_IMM, NOMEFILE",
            localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext())
            senza.push_back({UtilityVarie::NzLong(rs.field(0)), rs.field(1).isNull() ? "" : rs.field(1).toString(),
                             UtilityVarie::NzLong(rs.field(2)) == 1});
        rs.close();
    }
    DbUiu.execute("DELETE FROM IMMUIU WHERE PKID_UIU IS NULL");
    return senza;
}

bool frmFltUIU::LasciaPacchetto() {
    if (!loaded() || DbUiuAperto == 0) return true;
    // A save whose answer never came is asked for once more: taken, nothing is unsaved; refused,
    // its changes are as unsaved as they look; still unanswered, they stay kept with the record
    // of the batch, and the next start settles it.
    if (invio_ && !saldaPrimaDelCaricamento(kEsitoAlProssimoAvvio)) return true;
    try {
        if (!ModificheNonSalvate()) return true;
    } catch (const core::RuntimeError&) {
        return true;  // a package that cannot be read holds nothing to keep
    }
    // No is the default: Enter keeps the work.
    if (prompt::MsgBox(kModificheNonSalvate, prompt::YesNo | prompt::Question | prompt::DefaultButton2) != prompt::Yes)
        return false;
    // Let go: a batch of them the server does not hold yet goes with them.
    if (invio_) eliminaInvio();
    EliminaConservato();
    return true;
}

bool frmFltUIU::ModificheNonSalvate() {
    return mdbUtil::GetFirstLong(DbUiu, "SELECT COUNT(*) FROM UIU WHERE OPERAZIONE > 0") > 0 ||
           mdbUtil::GetFirstLong(DbUiu, "SELECT COUNT(*) FROM IMMUIU WHERE STATO = 1") > 0;
}

void frmFltUIU::svuotaPacchetto() {
    for (const char* table : {"UIU", "CIVIUIU", "FRAZ", "IMMUIU", "PLAV"}) DbUiu.execute(std::string("DELETE FROM ") + table);
}

void frmFltUIU::ImpostaEstremiCorrent(bool askUnsaved) {
    if (!loaded()) return;  // a window that closed itself for want of its package stays closed
    if (DbUiuAperto == 0) {
        ApriDbUiu();
        if (DbUiuAperto == 0) {
            unload();
            return;
        }
    }
    // A save whose answer never came is settled first, then documents an earlier run saved and
    // the server has not taken yet go.
    if (!saldaPrimaDelCaricamento()) {
        particellaChiesta_ = ParticellaCorrente;
        ParticellaCorrente = particellaPacchetto_;
        return;
    }
    riprendiAccantonati();
    if (attesaDaInviare_) RiprendiAttesa();
    if (askUnsaved && !LasciaPacchetto()) {
        // The package stays, and with it the parcel it belongs to: the stack has already named
        // the new one, and every later save, run and document reads the current parcel.
        ParticellaCorrente = particellaPacchetto_;
        return;
    }
    const bool ripreso = riprendiConservato();
    if (DbUiuAperto == 0) {
        ApriDbUiu();
        if (DbUiuAperto == 0) {
            unload();
            return;
        }
    }
    // The package about to be replaced holds nothing unsaved, or the person let it go; a kept
    // package not yet offered, or not yet settled, stays for a later load.
    if (!ripreso && !daRiprendere_ && conservatoFermo_.empty()) {
        // A batch made of the changes let go goes with them: nothing is left it could be sent from.
        if (invio_) eliminaInvio();
        EliminaConservato();
    }
    particellaPacchetto_ = ParticellaCorrente;
    const EstremiCatastali& p = ParticellaCorrente;
    mostraParticella(p);
    EmptyCurrentDocuments(daConservare_);
    if (ripreso) {
        ripristinaDocumenti();
        ListaUIU.clear();
        RiempiListaUiu();
        RigaControlloInterni();
        Modificabile = 1;
        ControlliRiassuntivi();
        return;
    }
    if (p.Livello < 4) {
        svuotaPacchetto();
        ListaUIU.clear();
        Modificabile = 0;
        IdLavPacchetto = 0;
        return;
    }
    const std::string date = VersionDate ? VersionDate() : std::string(kOfficialVersion);
    // The emptying and the reads write the file once, at the end: a failed read takes back
    // everything the load wrote.
    bool read = false;
    DbUiu.beginTrans();
    try {
        remotedb::ReadsThrough through(DbUiu);
        svuotaPacchetto();
        ListaUIU.clear();
        read = leggiParticella(date);
    } catch (...) {
        DbUiu.rollback();
        throw;
    }
    if (read)
        DbUiu.commitTrans();
    else
        DbUiu.rollback();
    if (!read) {
        svuotaPacchetto();
        Modificabile = 0;
        IdLavPacchetto = 0;
        prompt::MsgBox("Riprovare l'operazione!", prompt::Exclamation);
        ControlliRiassuntivi();
        // An empty package passes no check: the summary shows none.
        lstCtrl.clear();
        return;
    }
    RiempiListaUiu();
    RigaControlloInterni();
    // A kept package of an earlier run not yet settled keeps the load read-only (conservatoFermo_).
    Modificabile = date == kOfficialVersion && conservatoFermo_.empty() ? 1 : 0;
    ControlliRiassuntivi();
}

void frmFltUIU::mostraParticella(const EstremiCatastali& p) {
    lblParticella.setCaption(lblParticella.tag() + UtilityVarie::FormatParcelSub(p.PARTICELLA, p.SUB));
    std::string code = p.COD_NAZIONALE;
    lblComune.setCaption(GestTabelle::LeggiSiglaProvincia(code) + " - " + GestTabelle::LeggiNomeComune(p.COD_NAZIONALE));
    lblfoglio.setCaption(lblfoglio.tag() + std::to_string(p.FOGLIO));
}

std::vector<frmFltUIU::Lettura> frmFltUIU::LettureParticella(const EstremiCatastali& p, const std::string& date,
                                                            std::int32_t idLav) {
    const std::string d = UtilityVarie::SqlDate(core::Variant(date));
    const std::string part = SqlLiteral::Quote(p.PARTICELLA);
    const std::string sub = SqlLiteral::Quote(p.SUB.empty() ? std::string(" ") : p.SUB);
    // The parcel as a condition on `prefix` columns; the blank sub stays the literal ' '.
    auto key = [&](const std::string& prefix) {
        return prefix + "COD_NAZIONALE=" + SqlLiteral::Quote(p.COD_NAZIONALE) + " AND " + prefix +
               "FOGLIO=" + std::to_string(p.FOGLIO) + " AND " + prefix + "PARTICELLA=" + part + " AND " + prefix +
               "SUB=" + sub;
    };
    std::vector<Lettura> reads;
    reads.push_back({"SELECT PKID_UIU,COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM," + Stamp("DATA_INIZIO_VAL") + "," +
                         Stamp("DATA_FINE_VAL") + "," + Stamp("DATA_LAV") +
                         ",CATEGORIA,CLASSE,CONSISTENZA,SUP_CAT,MILLESIMI_TERRENO,ZONA,MICROZONA,RENDITA,NOTE,UTENTE "
                         "FROM KEBOUIU WHERE " + key("") + " AND " + ValidAt("", d),
                     19, "UIU"});
    reads.push_back({"SELECT AREA_PART FROM KEBOPART WHERE " + key("") + " AND " + ValidAt("", d), 1, ""});
    if (idLav >= 1)
        reads.push_back({"SELECT COD_NAZIONALE,FOGLIO,PARTICELLA,SUB," + Stamp("DATA_LAV_P_GIS") + "," +
                             Stamp("DATA_LAV_T_GIS") + ",COD_LAVORAZIONE,UTENTE," + Stamp("DATA_LAV") +
                             ",ID_LAV,PROG_LAV,MOTI_RICH,NOTE,UNIMM FROM KEBOPLAV WHERE " + key("") +
                             " AND ID_LAV=" + std::to_string(idLav),
                         14, "PLAV"});
    // The unit's links as they are, at units, house numbers and streets valid at d.
    reads.push_back({"SELECT A.PKID_CIVI,A.PKID_UIU,D.PKID_STRA,C.CIVICO,D.PREFISSO,D.NOME,A.SCALA,A.PIANO,A.INTERNO "
                     "FROM KEBOCIVI_UIU A,KEBOUIU B,KEBOCIVI C,KEBODSTR D WHERE " + key("B.") +
                         " AND A.PKID_UIU=B.PKID_UIU AND C.PKID_CIVI=A.PKID_CIVI AND D.PKID_STRA=C.PKID_STRA AND " +
                         ValidAt("D.", d) + " AND " + ValidAt("B.", d) + " AND " + ValidAt("C.", d),
                     9, "CIVIUIU"});
    reads.push_back({"SELECT COD_NAZIONALE,FOGLIO,ID_TRASF,PART_MADRE,SUB_MADRE,TO_NUMBER(UNIMM_MADRE),PART_FIGLIA,"
                     "SUB_FIGLIA,TO_NUMBER(UNIMM_FIGLIA),FLAG_TIPO_DOC,FLAG_TIPO_TRASF,DATA_LAV,FLAG_LAVO,FLAG_MOTI,"
                     "DESC_MOTI,PROT_TIF,PROG_TIFF,PAG_DESCR,SE_ROW_ID FROM KEBOFRAZUI WHERE COD_NAZIONALE=" +
                         SqlLiteral::Quote(p.COD_NAZIONALE) + " AND FOGLIO=" + std::to_string(p.FOGLIO) +
                         " AND ((PART_MADRE=" + part + " AND SUB_MADRE=" + sub + ") OR (PART_FIGLIA=" + part +
                         " AND SUB_FIGLIA=" + sub + ")) AND FLAG_LAVO='0'",
                     19, "FRAZ"});
    // STATO and PHNAME stay Null; the last column is the unit the document belongs to.
    reads.push_back({"SELECT B.UNIMM,A.PROG_IMM,A.NOMEFILE,A.DESCRIZIONE,NULL,NULL,A.PKID_UIU FROM KEBOUIU_IMM A,"
                     "KEBOUIU B WHERE A.PKID_UIU=B.PKID_UIU AND " + key("B.") + " AND " + ValidAt("B.", d),
                     7, "IMMUIU"});
    return reads;
}

bool frmFltUIU::leggiParticella(const std::string& date) {
    const std::int32_t idLav = WorkListId ? WorkListId() : 0;
    IdLavPacchetto = idLav;
    for (const Lettura& r : LettureParticella(ParticellaCorrente, date, idLav)) {
        if (!r.table.empty()) {
            if (SidSde::SelectToMdbTable(CurrentUser, r.sql, r.columns, DbUiu.name(), r.table, "", 0) != 0) return false;
            continue;
        }
        // The parcel area, shown whether its read succeeds or not.
        AppContext().ClearTransito();
        const std::int32_t result =
            SidSde::SelectToTextFile(CurrentUser, r.sql, r.columns, AppContext().FileTempTransito, 0);
        std::string last;
        ModFileSystem::ReadLastLine(AppContext().FileTempTransito, last);
        txtSupPart.setText(last);
        if (result != 0) return false;
    }
    return true;
}

void frmFltUIU::RiempiListaUiu() {
    localdb::Recordset rs = DbUiu.openRecordset("SELECT * FROM UIU ORDER BY UNIMM", localdb::RecordsetType::ForwardOnly);
    for (; !rs.eof(); rs.moveNext()) ScriviRigaUiu(rs);
    rs.close();
}
