// The work date of each inspection of a return (InspectionStamps.h).
#include "exchange/returns/InspectionStamps.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "exchange/returns/ReturnLedger.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/server/ServerRefusal.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;
using core::Variant;

namespace InspectionStamps {

const char* const kClosedParcel = "(P.FLAG_LAVO IS NULL OR P.FLAG_LAVO <> 'N')";

const std::string kWorkedParcels =
    std::string("SELECT ID_PART, NUME_SCAR, DATA_LAV FROM PART_DICH P WHERE ") + kClosedParcel +
    " OR EXISTS (SELECT 1 FROM UTIL_RILE A WHERE A.ID_PART = P.ID_PART) "
    "OR EXISTS (SELECT 1 FROM FAG_RILE A WHERE A.ID_PART = P.ID_PART) "
    "OR EXISTS (SELECT 1 FROM NORME_RILE A WHERE A.ID_PART = P.ID_PART)";

namespace {

// Parcel keys per select: a statement of a few kilobytes.
constexpr std::size_t kPerSelect = 200;

bool isStamp(const std::string& s) {
    return s.size() == 14 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string textOf(const Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// A scratch database in the temporary folder for the selects' rows, gone with the object.
class Scratch {
public:
    Scratch() : path_(fs::path(TempFolder) / "timbri.mdb") {
        std::error_code ec;
        if (fs::exists(path_, ec)) localdb::removeDatabaseFile(path_);
        db = localdb::Database::create(path_);
        db.execute("CREATE TABLE ISPEZIONI (ID_PART TEXT(255), NUME_SCAR LONG, DATA_LAV TEXT(255))");
        db.execute("CREATE TABLE PARTICELLE (ID_PART TEXT(255), NUME_SCAR LONG, DATA_LAV TEXT(255))");
        db.execute("CREATE TABLE SCARICHI (NUME_SCAR LONG, DATA_SCARICO TEXT(255))");
        db.close();
    }
    ~Scratch() {
        if (db.isOpen()) db.close();
        std::error_code ec;
        if (fs::exists(path_, ec)) localdb::removeDatabaseFile(path_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string path() const { return path_.string(); }
    localdb::Database db;

private:
    fs::path path_;
};

bool select(const std::string& sql, std::int32_t columns, const Scratch& scratch, const char* table, std::string& why) {
    if (SidSde::SelectToMdbTable(CurrentUser, sql, columns, scratch.path(), table, "", 1) == 0) return true;
    why = "date di lavorazione non lette dal server (" + SidSde::LastServerError() + ")";
    return false;
}

// Per parcel, the (download, date) rows of `table` in the scratch database.
void readDates(localdb::Database& db, const char* table,
               std::map<std::string, std::vector<std::pair<std::int32_t, std::string>>>& out) {
    for (localdb::RowStream rs = db.openStream(std::string("SELECT ID_PART, NUME_SCAR, DATA_LAV FROM ") + table); !rs.eof();
         rs.moveNext()) {
        const std::string date = textOf(rs.field(2));
        if (rs.field(0).isNull() || date.empty()) continue;
        out[rs.field(0).toString()].emplace_back(rs.field(1).isNull() ? 0 : rs.field(1).toLong(), date);
    }
}

// The earliest date of the parcel's rows in `rows` for `download` (empty for none); the dates of
// its other downloads go into `others`.
std::string earliestOf(const std::map<std::string, std::vector<std::pair<std::int32_t, std::string>>>& rows,
                       const std::string& idPart, std::int32_t download, std::set<std::string>& others) {
    std::set<std::string> ours;
    if (const auto it = rows.find(idPart); it != rows.end())
        for (const auto& [d, date] : it->second) (d == download ? ours : others).insert(date);
    return ours.empty() ? std::string() : *ours.begin();
}

}  // namespace

bool Fetch(const std::vector<std::string>& parcels, const std::vector<std::int32_t>& downloads, ServerDates& out,
           std::string& why) {
    out = {};
    if (parcels.empty()) return true;
    Scratch scratch;
    for (std::size_t i = 0; i < parcels.size(); i += kPerSelect) {
        std::string keys;
        for (std::size_t j = i; j < std::min(parcels.size(), i + kPerSelect); ++j)
            keys += (j > i ? "," : "") + SqlLiteral::Quote(parcels[j]);
        for (const auto& [from, into] : {std::pair{"PALMR_ISPEZIONI", "ISPEZIONI"}, std::pair{"PALMR_PART_DICH", "PARTICELLE"}})
            if (!select(std::string("SELECT DISTINCT ID_PART, NUME_SCAR, DATA_LAV FROM ") + from + " WHERE ID_PART IN (" + keys + ")",
                        3, scratch, into, why))
                return false;
    }
    if (!downloads.empty()) {
        std::string sql = "SELECT NUME_SCAR, TO_CHAR(DATA_SCARICO,'YYYYMMDDHH24MISS') FROM PALM_SCARICHI WHERE NUME_SCAR IN (";
        for (std::size_t j = 0; j < downloads.size(); ++j) sql += (j ? "," : "") + std::to_string(downloads[j]);
        if (!select(sql + ")", 2, scratch, "SCARICHI", why)) return false;
    }
    scratch.db = localdb::Database::open(scratch.path(), localdb::OpenMode::ReadOnly);
    readDates(scratch.db, "ISPEZIONI", out.inspections);
    readDates(scratch.db, "PARTICELLE", out.parcels);
    for (localdb::RowStream rs = scratch.db.openStream("SELECT NUME_SCAR, DATA_SCARICO FROM SCARICHI"); !rs.eof();
         rs.moveNext()) {
        const std::string time = textOf(rs.field(1));
        // Several rows of one download (a second build in the same window): its first time.
        if (!rs.field(0).isNull() && isStamp(time)) {
            auto [it, added] = out.downloads.emplace(rs.field(0).toLong(), time);
            if (!added) it->second = std::min(it->second, time);
        }
    }
    return true;
}

std::string Choose(const ServerDates& server, const std::string& idPart, std::int32_t download,
                   const std::string& earlier, const std::string& latestPhoto, const std::string& now) {
    std::set<std::string> others;
    if (std::string d = earliestOf(server.inspections, idPart, download, others); !d.empty()) return d;
    if (std::string d = earliestOf(server.parcels, idPart, download, others); !d.empty()) return d;
    if (!earlier.empty()) return earlier;
    std::string date = latestPhoto;
    if (date.empty())
        if (const auto it = server.downloads.find(download); it != server.downloads.end()) date = it->second;
    if (date.empty()) date = now;
    while (others.count(date)) {
        try {
            date = UtilityVarie::StampMinusOneSecond(date);
        } catch (const std::exception&) {
            date = now;  // a photo time that is no date: this return's own time
            if (others.count(date)) date = UtilityVarie::StampMinusOneSecond(date);
        }
    }
    return date;
}

std::vector<std::string> WriteSql(const std::map<std::string, std::pair<std::int32_t, std::string>>& dates) {
    constexpr std::size_t kPerBatch = 100;
    std::vector<std::string> batches;
    std::size_t n = 0;
    for (const auto& [id, when] : dates) {
        if (n++ % kPerBatch == 0) batches.emplace_back();
        const std::string key = SqlLiteral::BatchText(id), download = std::to_string(when.first);
        batches.back() += "INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) SELECT " + key + ", " + download + ", " +
                          SqlLiteral::BatchText(when.second) +
                          " FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM PALMR_ISPEZIONI WHERE ID_PART = " + key +
                          " AND NUME_SCAR = " + download + ");";
    }
    return batches;
}

bool Apply(localdb::Database& transit, localdb::Database& ledger, std::string& why) {
    std::map<std::string, std::int32_t> worked;  // parcel -> its download
    std::set<std::int32_t> downloadSet;
    for (localdb::RowStream rs = transit.openStream(kWorkedParcels); !rs.eof(); rs.moveNext()) {
        if (rs.field(0).isNull()) continue;
        const std::int32_t download = rs.field(1).isNull() ? 0 : rs.field(1).toLong();
        worked.emplace(rs.field(0).toString(), download);
        downloadSet.insert(download);
    }
    if (worked.empty()) return true;
    std::map<std::string, std::string> latestPhoto;
    for (localdb::RowStream rs = transit.openStream("SELECT ID_PART, MAX(DATA_LAV) FROM FOTO_RILE GROUP BY ID_PART");
         !rs.eof(); rs.moveNext())
        if (!rs.field(0).isNull()) latestPhoto[rs.field(0).toString()] = textOf(rs.field(1));

    std::vector<std::string> parcels;
    for (const auto& [id, download] : worked) parcels.push_back(id);
    ServerDates server;
    if (!Fetch(parcels, {downloadSet.begin(), downloadSet.end()}, server, why)) return false;

    const std::string now = UtilityVarie::GetNowStamp();
    std::map<std::string, std::string> dates;
    std::map<std::string, std::pair<std::int32_t, std::string>> fresh;  // inspections the server has no date of
    for (const auto& [id, download] : worked) {
        std::set<std::string> others;
        if (std::string held = earliestOf(server.inspections, id, download, others); !held.empty()) {
            dates[id] = held;
            continue;
        }
        const auto photo = latestPhoto.find(id);
        fresh[id] = {download, Choose(server, id, download, ReturnLedger::InspectionDate(ledger, download, id),
                                      photo == latestPhoto.end() ? std::string() : photo->second, now)};
    }
    if (!fresh.empty()) {
        // Written, then read back: a return of another card of the inspection that wrote first gave it its date.
        for (const std::string& batch : WriteSql(fresh))
            if (SidSde::ExecuteSql(CurrentUser, batch, 1) != 0) {
                why = "date di lavorazione non scritte sul server: " + ServerRefusal::ConSpiegazione(SidSde::LastServerError());
                return false;
            }
        std::vector<std::string> written;
        for (const auto& [id, when] : fresh) written.push_back(id);
        ServerDates held;
        if (!Fetch(written, {}, held, why)) return false;
        for (const auto& [id, when] : fresh) {
            std::set<std::string> others;
            dates[id] = earliestOf(held.inspections, id, when.first, others);
            if (dates[id].empty()) {
                why = "data di lavorazione della particella " + id + " non registrata sul server";
                return false;
            }
        }
    }
    transit.beginTrans();
    try {
        for (const char* table : {"PART_DICH", "UTIL_RILE", "FAG_RILE", "NORME_RILE"}) {
            localdb::Recordset rs = transit.openRecordset(std::string("SELECT * FROM ") + table);
            for (; !rs.eof(); rs.moveNext()) {
                const Variant id = rs.field("ID_PART");
                if (id.isNull()) continue;
                const auto it = dates.find(id.toString());
                if (it == dates.end() || textOf(rs.field("DATA_LAV")) == it->second) continue;
                rs.edit();
                rs.setField("DATA_LAV", it->second);
                rs.update();
            }
        }
        transit.commitTrans();
    } catch (...) {
        transit.rollback();
        throw;
    }
    return true;
}

}  // namespace InspectionStamps
