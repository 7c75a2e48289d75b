#include "exchange/returns/ReturnLedger.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "exchange/returns/InspectionStamps.h"
#include "exchange/returns/SetAside.h"
#include "exchange/tools/UploadCommandLine.h"
#include "exchange/transfer/HandheldUpdate.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/text/SqlLiteral.h"
#include "platform/core/AsciiCase.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;
using core::Variant;

namespace ReturnLedger {

const char* const kPhotoSourcesTable =
    "CREATE TABLE FOTO_ORIG (FILENAME TEXT(25), COD_NAZIONALE TEXT(4), NUME_SCAR LONG, CARTELLA LONGTEXT, "
    "FOTO TEXT(255), INFO TEXT(255), IMPRONTA TEXT(80))";

namespace {

const char* const kInspectionDatesTable = "CREATE TABLE TIMBRI (NUME_SCAR LONG, ID_PART TEXT(18), DATA_LAV TEXT(14))";
const char* const kInspectionDatesKey = "CREATE UNIQUE INDEX TIMBRI_KEY ON TIMBRI (NUME_SCAR, ID_PART)";

// Runs `body` in one transaction of `db`: all of it or, when it throws, nothing.
template <class F>
void inTransaction(localdb::Database& db, F body) {
    db.beginTrans();
    try {
        body();
        db.commitTrans();
    } catch (...) {
        db.rollback();
        throw;
    }
}

}  // namespace

fs::path Path() { return uploadcmd::LedgerFile(DataFolder); }

namespace {

bool hasColumn(localdb::Database& db, const char* table, const char* column) {
    localdb::Recordset rs = db.openRecordset(std::string("SELECT * FROM ") + table + " WHERE 0 = 1", localdb::RecordsetType::ForwardOnly);
    for (int i = 0; i < rs.fieldCount(); ++i)
        if (core::asciiLower(rs.fieldName(i)) == core::asciiLower(column)) return true;
    return false;
}

// A ledger of before the prints: its photos keep matching by name, and a name may now come back
// with other bytes.
void addPrints(localdb::Database& db) {
    inTransaction(db, [&] {
        db.execute("ALTER TABLE FOTO_IMPORTATE ADD COLUMN IMPRONTA TEXT(80)");
        if (db.tableDefs().hasIndex("FOTO_IMPORTATE", "FOTO_IMPORTATE_KEY")) db.execute("DROP INDEX FOTO_IMPORTATE_KEY ON FOTO_IMPORTATE");
        db.execute("CREATE INDEX FOTO_IMPORTATE_NOME ON FOTO_IMPORTATE (NUME_SCAR, COD_NAZIONALE, NOME)");
        db.execute("CREATE INDEX FOTO_IMPORTATE_IMPRONTA ON FOTO_IMPORTATE (COD_NAZIONALE, IMPRONTA)");
    });
}

// A ledger of before the inspection dates kept each returned row's date by its values: a
// parcel's inspection takes the earliest date its rows were returned with.
void addInspectionDates(localdb::Database& db) {
    inTransaction(db, [&] {
        db.execute(kInspectionDatesTable);
        db.execute(kInspectionDatesKey);
        if (!db.tableDefs().exists("RIGHE_RIENTRATE")) return;
        // Every table's values began with ID_PART=<key> and the separator 0x1F.
        db.execute("INSERT INTO TIMBRI (NUME_SCAR, ID_PART, DATA_LAV) SELECT NUME_SCAR, "
                   "substr(VALORI, 9, instr(VALORI, char(31)) - 9), MIN(DATA_LAV) FROM RIGHE_RIENTRATE "
                   "WHERE substr(VALORI, 1, 8) = 'ID_PART=' AND instr(VALORI, char(31)) > 9 AND DATA_LAV IS NOT NULL "
                   "GROUP BY 1, 2");
    });
}

// The ledger at `path` as it stands, brought up to the newest tables; throws when it cannot be read.
localdb::Database openExisting(const fs::path& path) {
    localdb::Database db = localdb::Database::open(path, localdb::OpenMode::ReadWrite, localdb::OpenCheck::Quick);
    if (!hasColumn(db, "FOTO_IMPORTATE", "IMPRONTA")) addPrints(db);
    if (!db.tableDefs().exists("TIMBRI")) addInspectionDates(db);
    db.openRecordset("SELECT COUNT(*) FROM TIMBRI", localdb::RecordsetType::ForwardOnly).close();
    return db;
}

// A new ledger at `path`, made under another name and renamed once whole, so a half-made ledger
// is never opened.
localdb::Database create(const fs::path& path) {
    const fs::path part = path.parent_path() / ("." + path.filename().string() + ".part");
    std::error_code ec;
    if (fs::exists(part, ec)) localdb::removeDatabaseFile(part);
    {
        localdb::Database db = localdb::Database::create(part);
        db.execute("CREATE TABLE FOTO_IMPORTATE (NUME_SCAR LONG, COD_NAZIONALE TEXT(4), NOME TEXT(64), FILENAME TEXT(25), "
                   "IMPRONTA TEXT(80))");
        db.execute("CREATE INDEX FOTO_IMPORTATE_NOME ON FOTO_IMPORTATE (NUME_SCAR, COD_NAZIONALE, NOME)");
        db.execute("CREATE INDEX FOTO_IMPORTATE_IMPRONTA ON FOTO_IMPORTATE (COD_NAZIONALE, IMPRONTA)");
        db.execute(kInspectionDatesTable);
        db.execute(kInspectionDatesKey);
        db.close();
    }
    fs::rename(part, path);
    return localdb::Database::open(path);
}

std::vector<std::string>& notices() {
    static std::vector<std::string> texts;
    return texts;
}

void notice(const std::string& text) {
    if (std::find(notices().begin(), notices().end(), text) == notices().end()) notices().push_back(text);
}

}  // namespace

localdb::Database Open() {
    fs::path path = Path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (fs::exists(path, ec)) {
        try {
            return openExisting(path);
        } catch (const std::exception&) {
            // Only an aid: the return goes on without what it knew, by the server's rows and store.
            const fs::path kept = SetAside::Rename(path, ec);
            notice(SetAside::Notice("Registro dei rientri della postazione", path, kept, ec));
            if (kept.empty()) {
                // Still in the way: a ledger of this run only, beside the program's temporary files.
                path = fs::path(TempFolder.empty() ? fs::temp_directory_path() : fs::path(TempFolder)) / path.filename();
                fs::create_directories(path.parent_path(), ec);
                if (fs::exists(path, ec)) return openExisting(path);
            }
        }
    }
    return create(path);
}

std::vector<std::string> TakeNotices(bool wentOn) {
    std::vector<std::string> out = std::exchange(notices(), {});
    if (wentOn)
        for (std::string& line : out) line += " Il rientro prosegue secondo i dati del server.";
    return out;
}

std::string PhotoPrint(const std::string& path, const std::string& stamp) {
    const std::string bytes = HandheldUpdate::FileSha256(path);
    return bytes.empty() ? bytes : bytes + stamp;
}

bool PhotoImported(localdb::Database& ledger, std::int32_t download, const std::string& code, const std::string& stem,
                   const std::string& print) {
    if (!print.empty()) {
        localdb::Recordset rs = ledger.openRecordset(
            "SELECT COUNT(*) FROM FOTO_IMPORTATE WHERE COD_NAZIONALE = ? AND IMPRONTA = ?", {Variant(code), Variant(print)});
        if (!rs.eof() && rs.field(0).toLong() != 0) return true;
    }
    localdb::Recordset rs = ledger.openRecordset(
        "SELECT COUNT(*) FROM FOTO_IMPORTATE WHERE NUME_SCAR = ? AND COD_NAZIONALE = ? AND NOME = ? AND IMPRONTA IS NULL",
        {Variant(static_cast<long long>(download)), Variant(code), Variant(core::asciiLower(stem))});
    return !rs.eof() && rs.field(0).toLong() != 0;
}

std::optional<std::int32_t> PhotoDownload(localdb::Database& ledger, std::int32_t download, const std::string& code,
                                          const std::string& print) {
    if (print.empty()) return std::nullopt;
    // Taken under this download wins; a row without a download (0) tells no package apart.
    localdb::Recordset rs = ledger.openRecordset(
        "SELECT CASE WHEN MAX(NUME_SCAR = ?) = 1 THEN ? ELSE MIN(CASE WHEN NUME_SCAR > 0 THEN NUME_SCAR END) END "
        "FROM FOTO_IMPORTATE WHERE COD_NAZIONALE = ? AND IMPRONTA = ?",
        {Variant(static_cast<long long>(download)), Variant(static_cast<long long>(download)), Variant(code), Variant(print)});
    if (rs.eof() || rs.field(0).isNull()) return std::nullopt;
    return static_cast<std::int32_t>(rs.field(0).toLong());
}

void Record(localdb::Database& ledger, localdb::Database& pending) {
    inTransaction(ledger, [&] {
        if (pending.tableDefs().exists("FOTO_ORIG")) {
            // A pending database of before the prints names its photos only.
            const char* print = hasColumn(pending, "FOTO_ORIG", "IMPRONTA") ? "IMPRONTA" : "NULL";
            const fs::path upload = uploadcmd::UploadFolder(DataFolder);
            localdb::Recordset add = ledger.openRecordset("FOTO_IMPORTATE", localdb::RecordsetType::Table);
            for (localdb::RowStream rs = pending.openStream(
                     std::string("SELECT NUME_SCAR, COD_NAZIONALE, INFO, FILENAME, ") + print + ", FOTO FROM FOTO_ORIG");
                 !rs.eof(); rs.moveNext()) {
                // Taken only once it waits where the uploader sends it from (an info file without
                // its photo has nothing to send but its row).
                const std::string fileName = rs.field(3).isNull() ? "" : rs.field(3).toString();
                std::error_code ec;
                if (!(rs.field(5).isNull() || rs.field(5).toString().empty()) &&
                    (fileName.empty() || !fs::exists(upload / (fileName + ".jpg"), ec)))
                    continue;
                const std::int32_t download = rs.field(0).isNull() ? 0 : rs.field(0).toLong();
                const std::string code = rs.field(1).isNull() ? "" : rs.field(1).toString();
                std::string stem = rs.field(2).isNull() ? "" : rs.field(2).toString();
                stem = stem.substr(0, stem.rfind('.'));
                const std::string photo = rs.field(4).isNull() ? "" : rs.field(4).toString();
                if (PhotoImported(ledger, download, code, stem, photo)) continue;
                add.addNew();
                add.setField("NUME_SCAR", download);
                add.setField("COD_NAZIONALE", code);
                add.setField("NOME", core::asciiLower(stem));
                add.setField("FILENAME", rs.field(3));
                if (!photo.empty()) add.setField("IMPRONTA", photo);
                add.update();
            }
        }
        // The date of each inspection that sent something, as the first return that stood gave it.
        localdb::Recordset add = ledger.openRecordset("TIMBRI", localdb::RecordsetType::Table);
        for (localdb::RowStream rs = pending.openStream(InspectionStamps::kWorkedParcels); !rs.eof(); rs.moveNext()) {
            if (rs.field(0).isNull() || rs.field(2).isNull()) continue;
            const std::int32_t download = rs.field(1).isNull() ? 0 : rs.field(1).toLong();
            const std::string idPart = rs.field(0).toString();
            if (!InspectionDate(ledger, download, idPart).empty()) continue;
            add.addNew();
            add.setField("NUME_SCAR", download);
            add.setField("ID_PART", idPart);
            add.setField("DATA_LAV", rs.field(2));
            add.update();
        }
    });
}

void Forget(localdb::Database& ledger, const std::string& code, const std::string& print) {
    if (print.empty()) return;
    ledger.execute("DELETE FROM FOTO_IMPORTATE WHERE COD_NAZIONALE = " + SqlLiteral::Quote(code) +
                   " AND IMPRONTA = " + SqlLiteral::Quote(print));
}

void Renamed(localdb::Database& ledger, const std::string& from, const std::string& to) {
    ledger.execute("UPDATE FOTO_IMPORTATE SET FILENAME = " + SqlLiteral::Quote(to) + " WHERE FILENAME = " +
                   SqlLiteral::Quote(from));
}

std::string InspectionDate(localdb::Database& ledger, std::int32_t download, const std::string& idPart) {
    localdb::Recordset rs = ledger.openRecordset("SELECT DATA_LAV FROM TIMBRI WHERE NUME_SCAR = ? AND ID_PART = ?",
                                                 {Variant(static_cast<long long>(download)), Variant(idPart)});
    return rs.eof() || rs.field(0).isNull() ? std::string() : rs.field(0).toString();
}

}  // namespace ReturnLedger
