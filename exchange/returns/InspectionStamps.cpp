// The work date of each inspection of a return (InspectionStamps.h).
#include "exchange/returns/InspectionStamps.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "exchange/returns/HeldReturns.h"
#include "exchange/returns/ReturnLedger.h"
#include "foundation/server/ServerRefusal.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/UserSession.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/localdb/LocalDb.h"
#include "platform/remote/RowSink.h"
#include "platform/remotedb/TableSink.h"

using core::Variant;

namespace InspectionStamps {

// A comparison with NULL is not true in SQL, so a parcel whose FLAG_LAVO is Null needs the
// explicit IS NULL test to count as closed. The outer brackets keep the two tests together where
// the text is joined to others with AND or OR.
const char* const kClosedParcel = "(P.FLAG_LAVO IS NULL OR P.FLAG_LAVO <> 'N')";

// Built when the program starts, from kClosedParcel, which must therefore stand above it in this
// file. A parcel with FLAG_LAVO "N" and one photo is returned; one with "N" and no row in the four
// tables is not.
const std::string kWorkedParcels =
    std::string("SELECT ID_PART, NUME_SCAR, DATA_LAV FROM PART_DICH P WHERE ") + kClosedParcel +
    " OR EXISTS (SELECT 1 FROM UTIL_RILE A WHERE A.ID_PART = P.ID_PART) "
    "OR EXISTS (SELECT 1 FROM FAG_RILE A WHERE A.ID_PART = P.ID_PART) "
    "OR EXISTS (SELECT 1 FROM NORME_RILE A WHERE A.ID_PART = P.ID_PART) "
    "OR EXISTS (SELECT 1 FROM FOTO_RILE A WHERE A.ID_PART = P.ID_PART)";

namespace {

// Parcel keys per select: a statement of a few kilobytes.
constexpr std::size_t kPerSelect = 200;

using Rows = std::vector<std::vector<Variant>>;
using DatesByParcel = std::map<std::string, std::vector<std::pair<std::int32_t, std::string>>>;

// Checks the length and the digits, not whether they form a real date. The fixed width matters to
// the callers: two stamps compared as text then sort by time.
bool isStamp(const std::string& s) {
    return s.size() == 14 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Makes Null and empty text the same, so that callers test a missing date with empty() alone.
std::string textOf(const Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// The name the selects of a fetch read into: their rows stay in memory.
constexpr const char* kHeld = "(timbri in memoria)";

// Appends the rows of one select to `rows`; a select that fails leaves them as they were.
class HeldRows : public remote::RowSink {
public:
    // The size on opening marks where this select's rows start. Several selects may go to one
    // table name, one per group of parcels, and they add up in the same vector, which must outlive
    // the sink.
    explicit HeldRows(Rows& rows) : rows_(rows), before_(rows.size()) {}
    bool begin(const std::vector<std::string>&, std::string&) override { return true; }
    bool row(const std::vector<Variant>& values, std::string&) override {
        rows_.push_back(values);
        return true;
    }
    bool finish(bool commit, std::string&) override {
        // Cuts back to the mark: if the second group of parcels fails after the first brought 180
        // rows, those 180 stay.
        if (!commit) rows_.resize(before_);
        return true;
    }

private:
    Rows& rows_;
    std::size_t before_;
};

// While it lives, a select into a table of kHeld keeps its rows in rows[table]; reads into files
// go to their tables as ever.
class HeldReads {
public:
    HeldReads() {
        // The factory captures this object's address, hence the deleted copies. Keep one alive at
        // a time: the destructor calls InstallTableSink and does not put back whatever factory
        // stood before.
        remote::SetRowSinkFactory([this](const std::string& database, const std::string& table, remote::SinkMatch match,
                                         std::string& error) -> std::unique_ptr<remote::RowSink> {
            if (database != kHeld) return remotedb::OpenTableSink(database, table, match, error);
            // The sink keeps a reference into the map. Entries of a std::map stay where they are
            // when others are added, so a later select under a new table name does not disturb it.
            return std::make_unique<HeldRows>(rows[table]);
        });
    }
    ~HeldReads() { remotedb::InstallTableSink(); }
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;
    std::map<std::string, Rows> rows;
};

// Per parcel, the (download, date) of each row: ID_PART, NUME_SCAR, DATA_LAV.
void readDates(const Rows& rows, DatesByParcel& out) {
    for (const auto& r : rows) {
        // A Null parcel could match no inspection. A Null download is kept as 0 two lines below,
        // the same number Apply gives a Null NUME_SCAR, so the two sides still meet.
        if (r.size() < 3 || r[0].isNull()) continue;
        const std::string date = textOf(r[2]);
        if (!date.empty()) out[r[0].toString()].emplace_back(r[1].isNull() ? 0 : r[1].toLong(), date);
    }
}

// The earliest date of the parcel's rows in `rows` for `download` (empty for none); the dates of
// its other downloads go into `others`.
std::string earliestOf(const DatesByParcel& rows, const std::string& idPart, std::int32_t download,
                       std::set<std::string>& others) {
    // A set keeps its texts in order, so its first element is the earliest stamp. `others` is
    // added to and not cleared, which lets Choose gather the dates of several sources in it.
    std::set<std::string> ours;
    if (const auto it = rows.find(idPart); it != rows.end())
        for (const auto& [d, date] : it->second) (d == download ? ours : others).insert(date);
    return ours.empty() ? std::string() : *ours.begin();
}

// Fetch's selects; with `all` false only those of PALMR_ISPEZIONI.
bool fetch(const std::vector<std::string>& parcels, const std::vector<std::int32_t>& downloads, bool all,
           ServerDates& out, std::string& why) {
    out = {};
    if (parcels.empty()) return true;
    // Has to stand before the first select, and its rows are read out after the last one, so it
    // lives to the end of the function.
    HeldReads held;
    for (const ServerSelect& s : Selects(parcels, downloads)) {
        if (!all && std::string(s.table) != "ISPEZIONI") continue;
        // `out` is filled after the loop, so a failed select leaves it empty instead of half
        // filled.
        if (SidSde::SelectToMdbTable(CurrentUser, s.sql, s.columns, kHeld, s.table, "", 1) != 0) {
            why = "date di lavorazione non lette dal server (" + SidSde::LastServerError() + ")";
            return false;
        }
    }
    readDates(held.rows["ISPEZIONI"], out.inspections);
    readDates(held.rows["PARTICELLE"], out.parcels);
    for (const auto& r : held.rows["RILIEVI"])
        if (r.size() >= 2 && !r[0].isNull() && !textOf(r[1]).empty()) out.surveys[r[0].toString()].insert(textOf(r[1]));
    for (const auto& r : held.rows["SCARICHI"]) {
        // A download whose time is not a full stamp is left out, and Choose then treats it as one
        // the server no longer holds.
        if (r.size() < 2 || r[0].isNull() || !isStamp(textOf(r[1]))) continue;
        // Several rows of one download (a second build in the same window): its first time.
        const std::string time = textOf(r[1]);
        auto [it, added] = out.downloads.emplace(r[0].toLong(), time);
        if (!added) it->second = std::min(it->second, time);
    }
    return true;
}

}  // namespace

// For 450 parcels the keys go in groups of 200, 200 and 50, three selects to a group, and one more
// select covers the downloads: ten in all. Without parcels there are none, even when downloads are
// given.
std::vector<ServerSelect> Selects(const std::vector<std::string>& parcels, const std::vector<std::int32_t>& downloads) {
    std::vector<ServerSelect> out;
    if (parcels.empty()) return out;
    for (std::size_t i = 0; i < parcels.size(); i += kPerSelect) {
        std::string keys;
        for (std::size_t j = i; j < std::min(parcels.size(), i + kPerSelect); ++j)
            keys += (j > i ? "," : "") + SqlLiteral::Quote(parcels[j]);
        const std::string in = " WHERE ID_PART IN (" + keys + ")";
        out.push_back({"SELECT DISTINCT ID_PART, NUME_SCAR, DATA_LAV FROM PALMR_ISPEZIONI" + in, 3, "ISPEZIONI"});
        out.push_back({"SELECT DISTINCT ID_PART, NUME_SCAR, DATA_LAV FROM PALMR_PART_DICH" + in, 3, "PARTICELLE"});
        // UNION also drops repeated rows, so a parcel with many findings of one date in the three
        // tables comes back as one row.
        out.push_back({"SELECT ID_PART, DATA_LAV FROM PALMR_UTIL_RILE" + in + " UNION SELECT ID_PART, DATA_LAV FROM "
                       "PALMR_NORME_RILE" + in + " UNION SELECT ID_PART, DATA_LAV FROM PALMR_FAG_RILE" + in,
                       2, "RILIEVI"});
    }
    if (!downloads.empty()) {
        std::string sql = "SELECT NUME_SCAR, TO_CHAR(DATA_SCARICO,'YYYYMMDDHH24MISS') FROM PALM_SCARICHI WHERE NUME_SCAR IN (";
        for (std::size_t j = 0; j < downloads.size(); ++j) sql += (j ? "," : "") + std::to_string(downloads[j]);
        out.push_back({sql + ")", 2, "SCARICHI"});
    }
    return out;
}

bool Fetch(const std::vector<std::string>& parcels, const std::vector<std::int32_t>& downloads, ServerDates& out,
           std::string& why) {
    return fetch(parcels, downloads, true, out, why);
}

std::string Choose(const ServerDates& server, const std::string& idPart, std::int32_t download,
                   const std::string& earlier, const std::string& latestPhoto, const std::string& now) {
    std::set<std::string> others;
    // Even when this finds no date of the download, it has put the parcel's dates under other
    // downloads into `others`, and the next call adds those of PALMR_PART_DICH. The steps below
    // rely on both.
    if (std::string d = earliestOf(server.inspections, idPart, download, others); !d.empty()) return d;
    if (std::string d = earliestOf(server.parcels, idPart, download, others); !d.empty()) return d;
    // Survey rows name no download: a date of them that no other inspection holds, from since the
    // download was built, is this one's (returned before the server kept the dates); one from
    // before it is another inspection's.
    if (const auto it = server.surveys.find(idPart); it != server.surveys.end()) {
        const auto built = server.downloads.find(download);
        // The dates come in ascending order, so the earliest that fits wins. With a download built
        // at 20240301080000 and survey dates 20230510091500 and 20240305101500, the first goes
        // into `others` and the second is returned. If the build time is unknown none can fit, and
        // they all count as taken.
        for (const std::string& d : it->second) {
            if (others.count(d)) continue;
            if (built != server.downloads.end() && isStamp(d) && d >= built->second) return d;
            others.insert(d);
        }
    }
    if (!earlier.empty()) return earlier;
    std::string date = latestPhoto;
    if (date.empty())
        if (const auto it = server.downloads.find(download); it != server.downloads.end()) date = it->second;
    if (date.empty()) date = now;
    // With 20240305101500 and 20240305101459 both taken, the result is 20240305101458. `others` is
    // finite and the date keeps moving down, so the loop ends.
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

// A map of 250 dates gives batches of 100, 100 and 50 statements, in the order of the parcel keys;
// an empty map gives none.
std::vector<std::string> WriteSql(const std::map<std::string, std::pair<std::int32_t, std::string>>& dates) {
    constexpr std::size_t kPerBatch = 100;
    std::vector<std::string> batches;
    std::size_t n = 0;
    for (const auto& [id, when] : dates) {
        if (n++ % kPerBatch == 0) batches.emplace_back();
        const std::string key = SqlLiteral::BatchText(id), download = std::to_string(when.first);
        // The test looks at the parcel and the download, not the date: a row already there keeps
        // its date even if this one differs. That is why WriteDates reads the dates back instead
        // of trusting its own.
        batches.back() += "INSERT INTO PALMR_ISPEZIONI (ID_PART, NUME_SCAR, DATA_LAV) SELECT " + key + ", " + download + ", " +
                          SqlLiteral::BatchText(when.second) +
                          " FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM PALMR_ISPEZIONI WHERE ID_PART = " + key +
                          " AND NUME_SCAR = " + download + ");";
    }
    return batches;
}

bool WriteDates(const std::map<std::string, std::pair<std::int32_t, std::string>>& fresh,
                const std::function<std::int32_t(const std::string&)>& execute, std::map<std::string, std::string>& dates,
                std::string& why) {
    // A working copy that shrinks as dates are read back. If `fresh` is empty, nothing is sent and
    // the result is true.
    auto missing = fresh;
    while (!missing.empty()) {
        std::string refused;
        for (const std::string& batch : WriteSql(missing))
            if (execute(batch) != 0) {
                // The error text is taken at once, because the read-back below makes server calls
                // of its own. The batches after the refused one are not sent in this pass.
                refused = "date di lavorazione non scritte sul server: " + ServerRefusal::ConSpiegazione(SidSde::LastServerError());
                break;
            }
        // Read back, after a refused batch too: another card's return may have written the date first.
        std::vector<std::string> ids;
        for (const auto& [id, when] : missing) ids.push_back(id);
        ServerDates held;
        if (!fetch(ids, {}, false, held, why)) {
            // When both the write and the read-back fail, the refusal is the reason reported, as
            // it came first.
            if (!refused.empty()) why = refused;
            return false;
        }
        const std::size_t before = missing.size();
        for (auto it = missing.begin(); it != missing.end();) {
            std::set<std::string> others;
            const std::string date = earliestOf(held.inspections, it->first, it->second.first, others);
            if (date.empty()) {
                ++it;
                continue;
            }
            // This is the server's date, which may not be the one in `fresh` if another card wrote
            // first. It stays in `dates` even if the function later returns false, and Apply
            // relies on that.
            dates[it->first] = date;
            it = missing.erase(it);
        }
        if (missing.empty()) break;
        // The server took the batches and yet a date is missing, so writing the same again would
        // not help.
        if (refused.empty()) {
            why = "data di lavorazione della particella " + missing.begin()->first + " non registrata sul server";
            return false;
        }
        // The rest is written again while the last try brought some dates.
        if (missing.size() == before) {
            // A pass that brings nothing ends the loop; any other shortens `missing`, so it cannot
            // run forever. Of 250 dates with the second batch refused, 100 are read back and 150
            // tried again; if their first batch is refused and none turns up, it stops here.
            why = refused;
            return false;
        }
    }
    return true;
}

// FOTO_RILE is left out: photos keep their own times, from which ChooseDates takes the latest.
void StampRows(localdb::Database& db, const std::map<std::string, std::string>& dates) {
    db.beginTrans();
    try {
        for (const char* table : {"PART_DICH", "UTIL_RILE", "FAG_RILE", "NORME_RILE"}) {
            localdb::Recordset rs = db.openRecordset(std::string("SELECT * FROM ") + table);
            for (; !rs.eof(); rs.moveNext()) {
                const Variant id = rs.field("ID_PART");
                if (id.isNull()) continue;
                const auto it = dates.find(id.toString());
                // Rows that already hold the date are not written, so a repeated run changes
                // nothing. A Null date reads as empty text and is filled in.
                if (it == dates.end() || textOf(rs.field("DATA_LAV")) == it->second) continue;
                rs.edit();
                rs.setField("DATA_LAV", it->second);
                rs.update();
            }
        }
        db.commitTrans();
    } catch (...) {
        // Undoes the tables already stamped, so that a parcel's rows do not end up with different
        // dates, and passes the error on to the caller.
        db.rollback();
        throw;
    }
}

bool ChooseDates(localdb::Database& transit, localdb::Database& ledger, const std::map<std::string, std::int32_t>& worked,
                 std::map<std::string, std::string>& dates,
                 std::map<std::string, std::pair<std::int32_t, std::string>>& fresh, std::string& why) {
    if (worked.empty()) return true;
    // Many parcels share a download; the set asks the server for each one once.
    std::set<std::int32_t> downloadSet;
    for (const auto& [id, download] : worked) downloadSet.insert(download);
    std::map<std::string, std::string> latestPhoto;
    for (localdb::RowStream rs = transit.openStream("SELECT ID_PART, MAX(DATA_LAV) FROM FOTO_RILE GROUP BY ID_PART");
         !rs.eof(); rs.moveNext())
        if (!rs.field(0).isNull()) latestPhoto[rs.field(0).toString()] = textOf(rs.field(1));

    std::vector<std::string> parcels;
    for (const auto& [id, download] : worked) parcels.push_back(id);
    ServerDates server;
    if (!Fetch(parcels, {downloadSet.begin(), downloadSet.end()}, server, why)) return false;

    // Taken once, before the loop, so that parcels with no better date share one time instead of
    // drifting by a second during the run.
    const std::string now = UtilityVarie::GetNowStamp();
    for (const auto& [id, download] : worked) {
        std::set<std::string> others;
        // Choose would give this same date, but the inspection must go into `dates` and not
        // `fresh`, so that WriteDates does not send it again.
        if (std::string held = earliestOf(server.inspections, id, download, others); !held.empty()) {
            dates[id] = held;
            continue;
        }
        const auto photo = latestPhoto.find(id);
        fresh[id] = {download, Choose(server, id, download, ReturnLedger::InspectionDate(ledger, download, id),
                                      photo == latestPhoto.end() ? std::string() : photo->second, now)};
    }
    return true;
}

bool Apply(localdb::Database& transit, localdb::Database& ledger, std::string& why) {
    std::map<std::string, std::int32_t> worked;  // parcel -> its download
    for (localdb::RowStream rs = transit.openStream(kWorkedParcels); !rs.eof(); rs.moveNext()) {
        if (rs.field(0).isNull()) continue;
        // If a parcel appears twice, emplace keeps the download of its first row.
        worked.emplace(rs.field(0).toString(), rs.field(1).isNull() ? 0 : rs.field(1).toLong());
    }
    if (worked.empty()) return true;
    std::map<std::string, std::string> dates;
    std::map<std::string, std::pair<std::int32_t, std::string>> fresh;  // inspections the server has no date of
    if (!ChooseDates(transit, ledger, worked, dates, fresh, why)) return false;
    std::string serverText;
    const auto execute = [&serverText](const std::string& batch) {
        const std::int32_t r = SidSde::ExecuteSql(CurrentUser, batch, 1);
        // Keeps the first refusal in the server's own words, since `why` carries a reworded text
        // and later calls may replace the last error. The test for another user's download below
        // searches this text.
        if (r != 0 && serverText.empty()) serverText = SidSde::LastServerError();
        return r;
    };
    if (!WriteDates(fresh, execute, dates, why)) {
        // Another user's download: its dates are its owner's to write. The rows keep the dates
        // chosen here, and the upload keeps the database at the station for that user.
        const std::string owner = ServerRefusal::AltroUtente(serverText);
        // The failure is passed over if the refusal is of this kind, names an owner, and that
        // owner is not the current user. Otherwise the return stops with the rows unchanged.
        if (serverText.find("the download is another user's") == std::string::npos || owner.empty() ||
            HeldReturns::SameUser(owner, CurrentUser))
            return false;
        // emplace does not overwrite, so dates that WriteDates did read back from the server stay,
        // and the chosen ones fill in the rest.
        for (const auto& [id, when] : fresh) dates.emplace(id, when.second);
    }
    // Comes last on purpose: each failure above returns before a row of `transit` is touched.
    StampRows(transit, dates);
    return true;
}

}  // namespace InspectionStamps
