#include "exchange/returns/ReturnLedger.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "exchange/returns/ReturnUpload.h"
#include "exchange/transfer/HandheldUpdate.h"
#include "foundation/files/ProgramFolders.h"
#include "platform/core/AsciiCase.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;
using core::Variant;

namespace ReturnLedger {

const char* const kPhotoSourcesTable =
    "CREATE TABLE FOTO_ORIG (FILENAME TEXT(25), COD_NAZIONALE TEXT(4), NUME_SCAR LONG, CARTELLA LONGTEXT, "
    "FOTO TEXT(255), INFO TEXT(255), IMPRONTA TEXT(80))";

namespace {

constexpr const char* kRowTables[] = {"PART_DICH", "UTIL_RILE", "FAG_RILE", "NORME_RILE"};

// The download of each parcel of a database (its NUME_SCAR, 0 when Null).
std::map<std::string, std::int32_t> downloadsOf(localdb::Database& db) {
    std::map<std::string, std::int32_t> out;
    for (localdb::RowStream rs = db.openStream("SELECT ID_PART, NUME_SCAR FROM PART_DICH"); !rs.eof(); rs.moveNext())
        if (!rs.field(0).isNull()) out.emplace(rs.field(0).toString(), rs.field(1).isNull() ? 0 : rs.field(1).toLong());
    return out;
}

std::int32_t downloadOf(const std::map<std::string, std::int32_t>& downloads, const localdb::Recordset& row) {
    const Variant id = row.field("ID_PART");
    if (id.isNull()) return 0;
    const auto it = downloads.find(id.toString());
    return it == downloads.end() ? 0 : it->second;
}

// A row's values but its work date and upload mark, each named, Null told apart from ''.
class RowValues {
public:
    explicit RowValues(const localdb::Recordset& rs) {
        for (int i = 0; i < rs.fieldCount(); ++i) {
            const std::string name = rs.fieldName(i);
            const std::string lower = core::asciiLower(name);
            if (lower != "data_lav" && lower != "caricato") columns_.emplace_back(i, name + "=");
        }
    }
    std::string of(const localdb::Recordset& row) const {
        std::string out;
        for (const auto& [index, label] : columns_) {
            const Variant v = row.field(index);
            out += label;
            out += v.isNull() ? std::string("\x01") : v.toString();
            out += '\x1f';
        }
        return out;
    }

private:
    std::vector<std::pair<int, std::string>> columns_;
};

// The earlier date of a row's values, one prepared look-up for many rows; empty when the ledger
// has none.
class DateLookup {
public:
    explicit DateLookup(localdb::Database& ledger)
        : stream_(ledger.openStream("SELECT DATA_LAV FROM RIGHE_RIENTRATE WHERE NUME_SCAR = ? AND TABELLA = ? AND VALORI = ?",
                                    {Variant(0LL), Variant(""), Variant("")})) {}
    std::string find(std::int32_t download, const char* table, const std::string& values) {
        stream_.restart({Variant(static_cast<long long>(download)), Variant(table), Variant(values)});
        return stream_.eof() || stream_.field(0).isNull() ? std::string() : stream_.field(0).toString();
    }

private:
    localdb::RowStream stream_;
};

// The upload phase of a table of kRowTables.
const ReturnUpload::Phase& phaseOf(std::string_view table) {
    for (const ReturnUpload::Phase& p : ReturnUpload::Phases())
        if (table == p.table) return p;
    throw std::logic_error("no upload phase for " + std::string(table));
}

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

fs::path Path() { return fs::path(DataFolder) / "tmp" / "fotoc" / "rientrati.mdb"; }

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

}  // namespace

localdb::Database Open() {
    const fs::path path = Path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (fs::exists(path, ec)) {
        localdb::Database db = localdb::Database::open(path);
        if (!hasColumn(db, "FOTO_IMPORTATE", "IMPRONTA")) addPrints(db);
        return db;
    }
    // Made under another name and renamed once whole, so a half-made ledger is never opened.
    const fs::path part = path.parent_path() / (".rientrati.mdb.part");
    if (fs::exists(part, ec)) localdb::removeDatabaseFile(part);
    {
        localdb::Database db = localdb::Database::create(part);
        db.execute("CREATE TABLE FOTO_IMPORTATE (NUME_SCAR LONG, COD_NAZIONALE TEXT(4), NOME TEXT(64), FILENAME TEXT(25), "
                   "IMPRONTA TEXT(80))");
        db.execute("CREATE INDEX FOTO_IMPORTATE_NOME ON FOTO_IMPORTATE (NUME_SCAR, COD_NAZIONALE, NOME)");
        db.execute("CREATE INDEX FOTO_IMPORTATE_IMPRONTA ON FOTO_IMPORTATE (COD_NAZIONALE, IMPRONTA)");
        db.execute("CREATE TABLE RIGHE_RIENTRATE (NUME_SCAR LONG, TABELLA TEXT(12), VALORI LONGTEXT, DATA_LAV TEXT(14))");
        db.execute("CREATE UNIQUE INDEX RIGHE_RIENTRATE_KEY ON RIGHE_RIENTRATE (NUME_SCAR, TABELLA, VALORI)");
        db.close();
    }
    fs::rename(part, path);
    return localdb::Database::open(path);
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

void Record(localdb::Database& ledger, localdb::Database& pending) {
    inTransaction(ledger, [&] {
        if (pending.tableDefs().exists("FOTO_ORIG")) {
            // A pending database of before the prints names its photos only.
            const char* print = hasColumn(pending, "FOTO_ORIG", "IMPRONTA") ? "IMPRONTA" : "NULL";
            localdb::Recordset add = ledger.openRecordset("FOTO_IMPORTATE", localdb::RecordsetType::Table);
            for (localdb::RowStream rs = pending.openStream(
                     std::string("SELECT NUME_SCAR, COD_NAZIONALE, INFO, FILENAME, ") + print + " FROM FOTO_ORIG");
                 !rs.eof(); rs.moveNext()) {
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
        const auto downloads = downloadsOf(pending);
        DateLookup earlier(ledger);
        localdb::Recordset add = ledger.openRecordset("RIGHE_RIENTRATE", localdb::RecordsetType::Table);
        for (const char* table : kRowTables) {
            localdb::Recordset rs = pending.openRecordset(std::string("SELECT * FROM ") + table, localdb::RecordsetType::ForwardOnly);
            const RowValues valuesOf(rs);
            for (; !rs.eof(); rs.moveNext()) {
                const Variant date = rs.field("DATA_LAV");
                if (date.isNull()) continue;
                const std::int32_t download = downloadOf(downloads, rs);
                const std::string values = valuesOf.of(rs);
                if (!earlier.find(download, table, values).empty()) continue;
                add.addNew();
                add.setField("NUME_SCAR", download);
                add.setField("TABELLA", table);
                add.setField("VALORI", values);
                add.setField("DATA_LAV", date);
                add.update();
            }
        }
    });
}

std::int32_t ApplyDates(localdb::Database& ledger, localdb::Database& transit) {
    std::int32_t again = 0;
    const auto downloads = downloadsOf(transit);
    DateLookup lookup(ledger);
    inTransaction(transit, [&] {
        for (const char* table : kRowTables) {
            localdb::Recordset rs = transit.openRecordset(std::string("SELECT * FROM ") + table);
            const RowValues valuesOf(rs);
            const ReturnUpload::Phase& phase = phaseOf(table);
            for (; !rs.eof(); rs.moveNext()) {
                if (!ReturnUpload::Qualifies(phase, rs)) continue;  // never sent: its date does not matter
                const std::string earlier = lookup.find(downloadOf(downloads, rs), table, valuesOf.of(rs));
                if (earlier.empty()) continue;
                ++again;
                rs.edit();
                rs.setField("DATA_LAV", earlier);
                rs.update();
            }
        }
    });
    return again;
}

}  // namespace ReturnLedger
