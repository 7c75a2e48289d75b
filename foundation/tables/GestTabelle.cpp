/*
 * Answers questions about municipalities, provinces and regions from a local database, and
 * refreshes two of its tables from the server. ApriTabelle has to come first: it opens the
 * database and the COMUNI record set that seekComune moves about. The cached lookups try their
 * map, then seek or run a query, and store the answer, including the one for an unknown code.
 * AggiornaComuni closes that read-only pair, rewrites the tables in one transaction and opens the
 * pair again, whether or not the refresh worked.
 */
#include "foundation/tables/GestTabelle.h"

#include <QString>
#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "foundation/files/mdbUtilFiles.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/Screen.h"
#include "platform/prompt/Prompter.h"
#include "platform/remotedb/TableSink.h"

namespace GestTabelle {
namespace {

// A field as text; Null gives "".
std::string textOf(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

struct Istat {
    std::string p, c, sez;
};

// A non-empty folder is the sign that the tables are open; ApriTabelle and ChiudiTabelle both go
// by it. The maps are emptied only by ResetForTests.
struct State {
    localdb::Database db;
    localdb::Recordset comuni;
    std::string folder;
    std::map<std::string, Istat> istat;
    std::map<std::string, std::int32_t> flagCata;
    std::map<std::string, std::string> istatProv;
    std::map<std::string, std::string> nome;
    std::map<std::string, std::string> sigla;
    std::map<std::string, std::string> denoProv;
    std::map<std::int32_t, std::string> denoRegi;
    ComuniReader reader;
    bool nameWithSection = false;
};

State& state() {
    static State s;
    return s;
}

bool sameFolder(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// Rounds to a whole number, with halves going to the even neighbour, and pads to at least three
// digits: 7 gives "007", 2.5 gives "002", 1234 stays "1234" and -5 gives "-005". Null and empty
// give "000".
std::string format000(const core::Variant& v) {
    if (v.isNull() || v.isEmpty()) return "000";
    double n = v.isText() ? core::leadingNumber(v.text()) : v.toDouble();
    std::int64_t whole = static_cast<std::int64_t>(core::roundHalfEven(n));
    std::string digits = std::to_string(whole < 0 ? -whole : whole);
    while (digits.size() < 3) digits.insert(0, "0");
    return whole < 0 ? "-" + digits : digits;
}

// Seeks the municipality on the COMUNI record set; true when found.
bool seekComune(const std::string& code) {
    // Moves the shared record set, so callers must read their fields before the next seek. The
    // index is chosen first because seek works on the current index.
    auto& rs = state().comuni;
    rs.setIndex("PrimaryKey");
    rs.seek("=", {core::Variant(code)});
    return !rs.noMatch();
}

// A number bound as the literal would have read: whole numbers as integers.
core::Variant wholeOrNumber(double n) {
    // The bound of 9e18 keeps the cast inside the range of long long. 58.0 is bound as 58, while
    // 2.5 stays a floating-point number.
    if (std::isfinite(n) && n == std::trunc(n) && std::fabs(n) < 9e18) return core::Variant(static_cast<long long>(n));
    return core::Variant(n);
}

// First column of the first row; both no row and a Null give "".
std::string firstText(const std::string& sql, const std::vector<core::Variant>& params) {
    auto rs = state().db.openRecordset(sql, params);
    std::string out;
    if (!rs.eof()) out = textOf(rs.field(0));
    rs.close();
    return out;
}

// The municipalities and provinces from the server's catalog table 6, by SQL.
bool readComuni(const std::string& path, const std::string& comuni, const std::string& province) {
    const std::string table = TabelleFieldKebo::TableName(6);
    // SelectToMdbTable reports success as 0. When the first read fails, && skips the second, so
    // the provinces are not asked for.
    return SidSde::SelectToMdbTable(
               CurrentUser, "select COD_NAZIONALE,to_number(ISTATP),to_number(ISTATC),ID_SEZC,NOME,FLAG_CATA from " + table,
               6, path, comuni, "", 0) == 0 &&
           SidSde::SelectToMdbTable(CurrentUser,
                                    "select ISTATP,DENO_PROV,SIGLA_PROV,ISTATR from " + table +
                                        " GROUP BY ISTATP,DENO_PROV,SIGLA_PROV,ISTATR",
                                    4, path, province, "", 0) == 0;
}

// Either work table may remain from a failed refresh.
void dropWorkTables(localdb::Database& db) {
    for (const char* work : {"DROP TABLE COMUNITMP", "DROP TABLE PROVINCIETMP"}) {
        // Each drop has its own try, so one missing table does not keep the other from being
        // dropped.
        try {
            db.execute(work);
        } catch (const localdb::DbError&) {
        }
    }
}

// Copies the whole table into memory, so the rows outlive a rollback of the transaction that wrote
// them.
std::vector<std::vector<core::Variant>> rowsOf(localdb::Database& db, const std::string& table) {
    std::vector<std::vector<core::Variant>> rows;
    auto rs = db.openRecordset("SELECT * FROM " + table, localdb::RecordsetType::ForwardOnly);
    for (; !rs.eof(); rs.moveNext()) {
        rows.emplace_back();
        for (int i = 0; i < rs.fieldCount(); ++i) rows.back().push_back(rs.field(i));
    }
    rs.close();
    return rows;
}

// After a failed refresh the work tables stay until the next: COMUNITMP with the municipalities
// that were read, PROVINCIETMP empty.
void keepWorkTables(localdb::Database& db, const std::vector<std::vector<core::Variant>>& comuni) {
    db.beginTrans();
    try {
        // Needed although the refresh dropped these tables already: its rollback brings back any
        // that existed before.
        dropWorkTables(db);
        mdbUtil::CopyTableDef(db.tableDefs().item("COMUNI"), db, "COMUNITMP");
        mdbUtil::CopyTableDef(db.tableDefs().item("PROVINCIE"), db, "PROVINCIETMP");
        auto rs = db.openRecordset("COMUNITMP", localdb::RecordsetType::Table);
        for (const auto& row : comuni) {
            rs.addNew();
            // Fields are matched by position, which relies on COMUNITMP having its columns in the
            // order of COMUNI.
            for (std::size_t i = 0; i < row.size(); ++i) rs.setField(static_cast<int>(i), row[i]);
            rs.update();
        }
        rs.close();
        db.commitTrans();
    } catch (...) {
        db.rollback();
        throw;
    }
}

}  // namespace


localdb::Database& Database() { return state().db; }
const std::string& OpenFolder() { return state().folder; }

void ApriTabelle(const std::string& folder) {
    auto& st = state();
    if (!st.folder.empty() && sameFolder(folder, st.folder)) return;
    ChiudiTabelle();
    // Both objects are opened into locals and stored only when both opens worked. If either
    // throws, folder stays empty and the module counts as closed.
    localdb::Database db = localdb::Database::open(std::filesystem::path(folder) / TabelleFileName,
                                                   localdb::OpenMode::ReadOnly, localdb::OpenCheck::Quick);
    localdb::Recordset rs = db.openRecordset("COMUNI", localdb::RecordsetType::Table);
    st.db = db;
    st.comuni = rs;
    st.folder = folder;
}

void ChiudiTabelle() {
    auto& st = state();
    if (st.folder.empty()) return;
    // The record set belongs to the database, so it is closed first.
    if (st.comuni.isOpen()) st.comuni.close();
    if (st.db.isOpen()) st.db.close();
    st.folder.clear();
}

// Runs in this order: close the read-only pair, open read-write, empty and refill inside a
// transaction, commit or roll back, compact or keep the work tables, open read-only again. The
// result stays 1 unless both reads succeeded. Exceptions are passed on after the database has been
// opened again.
std::uint8_t AggiornaComuni() {
    auto& st = state();
    const int savedPointer = forms::Screen::mousePointer();
    forms::Screen::setMousePointer(forms::vbHourglass);
    std::uint8_t result = 1;
    // Path and folder are taken now, because ChiudiTabelle closes the database and clears the
    // stored folder.
    const std::string path = st.db.name();
    const std::string folder = mdbUtil::GetFolderPath(path);
    bool ok = false;
    try {
        ChiudiTabelle();
        localdb::Database db = localdb::Database::open(path, localdb::OpenMode::ReadWrite, localdb::OpenCheck::Quick);
        // Stored in the state so that the outer catch can close it after an error.
        st.db = db;
        // The reads go straight into COMUNI and PROVINCIE through this handle, inside the one
        // transaction that empties them: it commits only when both reads succeeded.
        db.beginTrans();
        bool inTransaction = true;
        std::vector<std::vector<core::Variant>> staged;
        try {
            dropWorkTables(db);
            db.execute("DELETE FROM COMUNI");
            db.execute("DELETE FROM PROVINCIE");
            {
                // The inner block ends this object's life before the commit or rollback below.
                remotedb::ReadsThrough through(db);
                ok = st.reader ? st.reader(path, "COMUNI", "PROVINCIE") : readComuni(path, "COMUNI", "PROVINCIE");
            }
            // Has to happen before the rollback, which removes the rows just read from COMUNI.
            if (!ok) staged = rowsOf(db, "COMUNI");
            // Cleared before the commit or rollback, so that an exception from either does not
            // lead to a second rollback in the catch.
            inTransaction = false;
            ok ? db.commitTrans() : db.rollback();
        } catch (...) {
            if (inTransaction) db.rollback();
            throw;
        }
        if (ok) {
            // Closed first, since compacting works on the file by its path.
            db.close();
            mdbUtil::CompactDatabaseFile(path);
        } else {
            keepWorkTables(db, staged);
            db.close();
        }
    } catch (...) {
        // The database is open read-only again whatever went wrong, then the error goes on.
        if (st.db.isOpen()) st.db.close();
        // With the folder still set, ApriTabelle would take the tables as open and return at once.
        st.folder.clear();
        ApriTabelle(folder);
        forms::Screen::setMousePointer(savedPointer);
        throw;
    }
    ApriTabelle(folder);
    // The normal pointer shows while the message box waits for the user; the caller's pointer
    // comes back after it.
    forms::Screen::setMousePointer(forms::vbDefault);
    if (ok) {
        prompt::MsgBox("L'aggiornamento della tabella dei comuni \xC3\xA8 andato a buon fine.", prompt::Information);
        result = 0;
    } else {
        prompt::MsgBox("L'aggiornamento della tabella dei comuni non \xC3\xA8 andato a buon fine.\rRiprovare l'operazione",
                       prompt::Exclamation);
    }
    forms::Screen::setMousePointer(savedPointer);
    return result;
}

void LeggiIstat(const std::string& codNazionale, std::string& istatP, std::string& istatC, std::string& idSezC) {
    auto& m = state().istat;
    auto it = m.find(codNazionale);
    if (it == m.end()) {
        // These are the answers for a code that is not in COMUNI. They are cached too, so an
        // unknown code is sought only once.
        Istat v{"000", "000", ""};
        if (seekComune(codNazionale)) {
            auto& rs = state().comuni;
            v.p = format000(rs.field("ISTATP"));
            v.c = format000(rs.field("ISTATC"));
            v.sez = textOf(rs.field("ID_SEZC"));
        }
        it = m.emplace(codNazionale, v).first;
    }
    istatP = it->second.p;
    istatC = it->second.c;
    idSezC = it->second.sez;
}

// An unknown code gives 0, which is cached like a found value.
std::int32_t LeggiFlagCata(const std::string& codNazionale) {
    auto& m = state().flagCata;
    auto it = m.find(codNazionale);
    if (it != m.end()) return it->second;
    std::int32_t v = 0;
    if (seekComune(codNazionale)) v = UtilityVarie::NzLong(state().comuni.field("FLAG_CATA"));
    m.emplace(codNazionale, v);
    return v;
}

// Has a map of its own, apart from the one LeggiIstat fills; an unknown code gives "000".
std::string LeggiIstatProvincia(std::string codNazionale) {
    auto& m = state().istatProv;
    auto it = m.find(codNazionale);
    if (it != m.end()) return it->second;
    std::string v = "000";
    if (seekComune(codNazionale)) v = format000(state().comuni.field("ISTATP"));
    m.emplace(codNazionale, v);
    return v;
}

std::string LeggiNomeComune(const std::string& codNazionale) {
    auto& m = state().nome;
    auto it = m.find(codNazionale);
    if (it != m.end()) return it->second;
    std::string v;
    if (seekComune(codNazionale)) {
        v = textOf(state().comuni.field("NOME"));
        const std::string sez = textOf(state().comuni.field("ID_SEZC"));
        // The suffix becomes part of the cached text, for example "Roma Sez. A" for a row with
        // section A.
        if (state().nameWithSection && !sez.empty()) v += " Sez. " + sez;
    }
    m.emplace(codNazionale, v);
    return v;
}

// A text of exactly four characters is taken as a national code; any other length is read as a
// number and compared with ISTATP. So "H501" goes to the first query and "058" to the second. The
// cache is keyed by the text, after an empty one has become "0".
std::string LeggiSiglaProvincia(std::string& code) {
    if (code.empty()) code = "0";
    auto& m = state().sigla;
    auto it = m.find(code);
    if (it != m.end()) return it->second;
    std::string v;
    if (QString::fromStdString(code).size() == 4)
        v = firstText("SELECT SIGLA_PROV FROM TABCOM WHERE COD_NAZIONALE=?", {core::Variant(code)});
    else
        v = firstText("SELECT SIGLA_PROV FROM TABCOM WHERE ISTATP=?", {wholeOrNumber(core::leadingNumber(code))});
    m.emplace(code, v);
    return v;
}

// The cache is keyed by the text as given, so "58" and "058" have separate entries although both
// ask for province 58.
std::string LeggiDenoProvincia(const std::string& istatP) {
    auto& m = state().denoProv;
    auto it = m.find(istatP);
    if (it != m.end()) return it->second;
    // The digits after leading blanks, up to the first other character.
    std::size_t i = 0;
    while (i < istatP.size() && istatP[i] == ' ') ++i;
    // " 058" yields "58" and "12A" yields "12"; the loop that strips zeros leaves the last digit,
    // so "000" yields "0".
    std::string digits;
    while (i < istatP.size() && istatP[i] >= '0' && istatP[i] <= '9') digits.push_back(istatP[i++]);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    // No digits at all count as 0, and longer runs are cut to nine digits, which keeps std::stoll
    // from throwing.
    if (digits.empty() || digits.size() > 9) digits = digits.empty() ? "0" : digits.substr(0, 9);
    std::string v = firstText("SELECT DENO_PROV FROM TABCOM WHERE ISTATP=?", {core::Variant(std::stoll(digits))});
    m.emplace(istatP, v);
    return v;
}

std::string LeggiDenoRegione(std::int32_t istatR) {
    auto& m = state().denoRegi;
    auto it = m.find(istatR);
    if (it != m.end()) return it->second;
    auto rs = state().db.openRecordset("SELECT DENO_REGI FROM REGIONI WHERE ISTATR=?", {core::Variant(istatR)});
    // Stands for a region that has no row; a row whose name is Null gives "" instead.
    std::string v = "N.D.";
    if (!rs.eof()) v = textOf(rs.field(0));
    rs.close();
    m.emplace(istatR, v);
    return v;
}

// An empty function brings back the built-in readComuni, as the refresh tests the reader before
// calling it.
void SetComuniReader(ComuniReader reader) { state().reader = std::move(reader); }
// Names already cached keep the form they were built with, so set this before the first
// LeggiNomeComune.
void SetNameWithSection(bool on) { state().nameWithSection = on; }

// When the code is not found, row is left untouched. A call also moves the record set that the
// cached lookups use.
bool ReadComune(const std::string& codNazionale, ComuneRow& row) {
    if (!seekComune(codNazionale)) return false;
    auto& rs = state().comuni;
    row.istatP = format000(rs.field("ISTATP"));
    row.istatC = format000(rs.field("ISTATC"));
    row.idSezC = textOf(rs.field("ID_SEZC"));
    row.nome = textOf(rs.field("NOME"));
    return true;
}

// The installed reader and the section switch stay as they are.
void ResetForTests() {
    ChiudiTabelle();
    auto& st = state();
    st.db = localdb::Database();
    st.comuni = localdb::Recordset();
    st.istat.clear();
    st.flagCata.clear();
    st.istatProv.clear();
    st.nome.clear();
    st.sigla.clear();
    st.denoProv.clear();
    st.denoRegi.clear();
}

}  // namespace GestTabelle
