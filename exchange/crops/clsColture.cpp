/*
 * Looks up crop-code descriptions in a local database file and rebuilds that file from the server
 * when it cannot be opened. A lookup goes through describe, which opens the file on demand; a
 * failed open leads to ReloadDbColture and one more try. The rebuild creates empty tables in a
 * temporary file, fills them with one batch of server reads, adds the indexes and only then
 * replaces the real file. OpenedDbColture tells the lookups whether DbColture can be used.
 */
#include "exchange/crops/clsColture.h"

#include <filesystem>
#include <system_error>

#include "exchange/variants/mdbUtilStation.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/server/SidSde.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/prompt/Prompter.h"

namespace fs = std::filesystem;

namespace {

// Column names here must agree with the column lists in kReads, which fill these tables.
constexpr const char* kTables[7] = {
    "create table keboflap(SESSIONE byte,COD_EDIF byte,FLAG_RICH byte,DESCR1 TEXT(30),DESCR2 TEXT(30),DESCR3 TEXT(30))",
    "CREATE TABLE KEBOCODS_ELEG(COD_ELE LONG NOT NULL,DESCRIZIONE TEXT(200) NOT NULL, COD_EDIF LONG NOT NULL)",
    "CREATE TABLE KEBOCODS_UTIL(COD_UTIL LONG NOT NULL,descrizione TEXT(200) NOT NULL)",
    "CREATE TABLE KEBOCODS_VARI(COD_VARI long NOT NULL,DESCRIZIONE TEXT(255) NOT NULL)",
    "CREATE TABLE KEBOCODS_ELVA(COD_ELE LONG NOT NULL,COD_UTIL LONG NOT NULL,COD_VARI LONG NOT NULL)",
    "CREATE TABLE KEBOCODS_ZENT(CODUZENT TEXT(3) NOT NULL,CODVZENT TEXT(3) NOT NULL,COD_ELE LONG NOT NULL,"
    "COD_UTIL LONG NOT NULL,COD_VARI LONG NOT NULL)",
    "CREATE TABLE KEBOCODS_REGI(COD_REGI TEXT(6), DESCRIZIONE TEXT(255), COD_ELE LONG, COD_UTIL LONG, COD_VARI LONG)",
};

// Starts from the code combinations in KEBOCODS_ELVA and adds the three descriptions. The joins
// are inner, so a combination with a code missing from one of the description tables does not
// appear.
constexpr const char* kView =
    "SELECT KEBOCODS_ELEG.COD_ELE, KEBOCODS_UTIL.COD_UTIL, KEBOCODS_VARI.COD_VARI, KEBOCODS_ELEG.DESCRIZIONE AS "
    "DESCRIZIONE_ELE, KEBOCODS_UTIL.DESCRIZIONE AS DESCRIZIONE_UTIL, KEBOCODS_VARI.DESCRIZIONE AS DESCRIZIONE_VARI, "
    "KEBOCODS_ELEG.COD_EDIF FROM KEBOCODS_VARI INNER JOIN ((KEBOCODS_UTIL INNER JOIN KEBOCODS_ELVA ON "
    "KEBOCODS_UTIL.COD_UTIL = KEBOCODS_ELVA.COD_UTIL) INNER JOIN KEBOCODS_ELEG ON KEBOCODS_ELVA.COD_ELE = "
    "KEBOCODS_ELEG.COD_ELE) ON KEBOCODS_VARI.COD_VARI = KEBOCODS_ELVA.COD_VARI";

// Local table, catalog id, request after the server table's name.
struct Read {
    const char* table;
    // Position in TabelleFieldKebo::TableNames, resolved by catalogName.
    int catalogId;
    const char* request;
};
constexpr Read kReads[7] = {
    {"KEBOCODS_ELEG", 21, "|*COD_ELE|COD_ELE,DESCRIZIONE,COD_EDIF"},
    {"KEBOCODS_UTIL", 22, "|*COD_UTIL|COD_UTIL,descrizione"},
    {"KEBOCODS_VARI", 23, "|*COD_VARI|COD_VARI,DESCRIZIONE"},
    {"KEBOCODS_ELVA", 24, "|*COD_ELE|COD_ELE,COD_UTIL,COD_VARI"},
    {"keboflap", 14, "|*SESSIONE|SESSIONE,COD_EDIF,FLAG_RICH,DESCR1,DESCR2,DESCR3"},
    {"KEBOCODS_ZENT", 27, "|*COD_ELE|CODUZENT,CODVZENT,COD_ELE,COD_UTIL,COD_VARI"},
    {"KEBOCODS_REGI", 30, "|*COD_ELE|COD_REGI,DESCRIZIONE,COD_ELE,COD_UTIL,COD_VARI"},
};

// describe selects these indexes by name, so a renamed index must change in the GetDesc methods
// too. As primary keys they allow each code once per table, and a duplicate in the downloaded rows
// makes the index fail.
constexpr const char* kIndexes[3] = {
    "CREATE INDEX DELE ON KEBOCODS_ELEG(COD_ELE) WITH PRIMARY",
    "CREATE INDEX DUTI ON KEBOCODS_UTIL(COD_UTIL) WITH PRIMARY",
    "CREATE INDEX DVAR ON KEBOCODS_VARI(COD_VARI) WITH PRIMARY",
};

std::string coltureFile() { return (fs::path(DataFolder) / "colture.mdb").string(); }

std::string catalogName(int id) {
    const auto& names = TabelleFieldKebo::TableNames;
    // An id outside the list gives an empty name instead of reading past the end.
    return id >= 0 && static_cast<std::size_t>(id) < names.size() ? names[static_cast<std::size_t>(id)] : std::string();
}

}  // namespace

clsColture::~clsColture() { ChiudiColture(); }

void clsColture::ChiudiColture() {
    if (DbColture.isOpen()) DbColture.close();
    // Reset even when nothing was open, so the next lookup opens the file again.
    OpenedDbColture = 0;
}

// Returns false only when the server reads fail. Errors from the local database or the rename
// leave as exceptions, which ApriDbColture catches and a direct caller must expect.
bool clsColture::ReloadDbColture() {
    prompt::MsgBox("Aggiorno db colture", prompt::Information);
    // The old file has to be released before the rename replaces it, and a connection left open
    // would go on serving the old data.
    ChiudiColture();
    const std::string work = (fs::path(TempFolder) / "appocolt.mdb").string();
    // A rebuild that stopped halfway can leave its work file behind, and the tables must be
    // created in an empty one.
    mdbUtil::DeleteFileIfExists(work);
    {
        localdb::Database db = localdb::Database::create(work, localdb::kLangGeneral);
        for (const char* t : kTables) db.execute(t, localdb::Execute::FailOnError);
        mdbUtil::RecreateQueryDef(db, "KEBOCODS_VIEW", kView);
        // Closed before the server reads, which reach the same file by its path.
        db.close();
    }
    for (const Read& r : kReads)
        SidSde::AppendSdeBlockAdd(0, catalogName(r.catalogId) + r.request, work, r.table, "", "", 1, 1, 0, 0, 0, 0, "");
    // One result covers all seven reads: a nonzero value abandons the work file and leaves the
    // existing colture.mdb in place, though closed.
    if (SidSde::AppendSdeBlockGo(0, 0, 0, 0, 0, 0, 0, 0, 0, 0) != 0) {
        prompt::MsgBox("Errore in fase di aggiornamento, riprovare!", prompt::Exclamation);
        return false;
    }
    {
        localdb::Database db = localdb::Database::open(work, localdb::OpenMode::ReadWrite);
        // Added after the rows are in, so the uniqueness check runs over the complete download.
        for (const char* i : kIndexes) db.execute(i, localdb::Execute::FailOnError);
        db.close();
    }
    // The complete work copy takes the place of the old file in one step.
    fs::rename(work, coltureFile());
    // Written after the rename, so a failed rebuild leaves the earlier DATACOLTURE value in
    // defaults.ini.
    IniFiles::WriteIniString("GISPARAMS", "DATACOLTURE", AppContext().VariabiliGis().GetVariabile("DATACOLTURE", ""),
                             (fs::path(DataFolder) / "defaults.ini").string());
    return true;
}

void clsColture::ApriDbColture() {
    if (OpenedDbColture == 1) return;
    // The first pass opens or rebuilds, the second opens the rebuilt file. If that fails too, the
    // method returns quietly with OpenedDbColture still 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            DbColture = localdb::Database::open(coltureFile(), localdb::OpenMode::ReadOnly);
            OpenedDbColture = 1;
            return;
        } catch (const std::exception&) {
            if (attempt == 1) return;
        }
        try {
            // A false result has already shown its message; only an exception still needs one,
            // given below.
            if (!ReloadDbColture()) return;
        } catch (const std::exception& e) {
            prompt::MsgBox(std::string("Errore in fase di aggiornamento, riprovare!\n") + e.what(), prompt::Exclamation);
            return;
        }
    }
}

std::uint8_t clsColture::describe(const char* table, const char* index, std::int32_t code, std::string& out) {
    ApriDbColture();
    const std::string number = UtilityVarie::ToText(core::Variant(code));
    // Set before anything can fail, so the caller has a printable text on each return path. Code
    // 99 gives "99 - Non valido".
    out = number + " - Non valido";
    // The flag stays 0 after a failed open, so the next lookup tries the open, and possibly the
    // rebuild, again.
    if (OpenedDbColture != 1) return 0;
    // Opened as a table because setIndex and seek work on an index of the table itself.
    localdb::Recordset rs = DbColture.openRecordset(table, localdb::RecordsetType::Table);
    rs.setIndex(index);
    rs.seek("=", {core::Variant(code)});
    std::uint8_t found = 0;
    if (!rs.noMatch()) {
        // Field 0 is the code, the first column in each of the three tables that come here.
        out = UtilityVarie::ToText(rs.field(0)) + " - " + rs.field("DESCRIZIONE").toString();
        found = 1;
    }
    rs.close();
    return found;
}

std::uint8_t clsColture::GetDescEleg(std::int32_t codele, std::string& d) { return describe("KEBOCODS_ELEG", "DELE", codele, d); }
std::uint8_t clsColture::GetDescUtil(std::int32_t coduti, std::string& d) { return describe("KEBOCODS_UTIL", "DUTI", coduti, d); }
std::uint8_t clsColture::GetDescVari(std::int32_t codvar, std::string& d) { return describe("KEBOCODS_VARI", "DVAR", codvar, d); }
