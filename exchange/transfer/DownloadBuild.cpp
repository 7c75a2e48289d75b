/*
 * Builds the package of one download number and records whether it may be sent. Run marks the
 * selected parcels on the server, fills a new transit database through the server selects, and
 * hands that database to HandheldStage, which works on the package folder. Anything that goes
 * wrong is collected as a problem, and one problem is enough to leave the package without its
 * marker, while notes do not hold it back. The marker ties the package to the transit and main
 * databases by size and time, which SendablePackage compares later. The marker is removed before
 * the transit database is replaced and written last, so an interrupted build is not taken for a
 * complete one.
 */
#include "exchange/transfer/DownloadBuild.h"

#include <filesystem>
#include <fstream>

#include "exchange/handheld/modMainSchema.h"
#include "exchange/transfer/DownloadSql.h"
#include "exchange/variants/SidSdeStation.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/server/SidSde.h"
#include "handheld/package/StoredPassword.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/Utf8.h"
#include "platform/localdb/LocalDb.h"
#include "platform/localdb/Schema.h"
#include "platform/remotedb/TableSink.h"

namespace fs = std::filesystem;

namespace DownloadBuild {

namespace {

// The most updates Register puts into one server batch.
constexpr int kBatch = 100;

// The rows of one select into a transit table. A row with a text longer than its field is left
// out alone and named in `skipped` (the other rows are stored); AGRONOMI.PWD is stored in its
// hashed form, an empty birth date giving the default password.
class TransitSink : public remote::RowSink {
public:
    // `skipped` is kept as a reference, so the caller's list has to outlive the sink.
    TransitSink(std::unique_ptr<remote::RowSink> inner, std::string table, std::vector<localdb::Field> fields,
                remote::SinkMatch match, std::string fallback, std::vector<std::string>& skipped)
        : inner_(std::move(inner)), table_(std::move(table)), fields_(std::move(fields)), match_(match),
          fallback_(std::move(fallback)), skipped_(skipped) {}
    bool begin(const std::vector<std::string>& columns, std::string& error) override {
        columns_ = columns;
        // A width of 0 means no check: the column is not text, or no field of the table matches
        // it.
        widths_.assign(columns.size(), 0);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const localdb::Field* f = nullptr;
            // By position, column i belongs to field i, whatever its name. Otherwise the names are
            // compared without case.
            if (match_ == remote::SinkMatch::ByPosition) {
                if (i < fields_.size()) f = &fields_[i];
            } else {
                for (const localdb::Field& x : fields_)
                    if (core::asciiUpper(x.name) == core::asciiUpper(columns[i])) f = &x;
            }
            if (f && f->type == localdb::DataType::Text) widths_[i] = f->size;
            // The field's name replaces the column's for the messages of row(). The inner sink
            // still gets the columns as the server named them.
            if (f) columns_[i] = f->name;
        }
        return inner_->begin(columns, error);
    }
    bool row(const std::vector<core::Variant>& values, std::string& error) override {
        std::vector<core::Variant> v = values;
        // The password is found by position, as the third column, so the select for AGRONOMI has
        // to keep it there. It is hashed before the width check, which therefore measures the text
        // that is stored.
        if (table_ == "AGRONOMI" && v.size() >= 3) {
            const std::string clear = v[2].isNull() ? std::string() : v[2].toString();
            v[2] = core::Variant(StoredPassword::Make(clear.empty() ? fallback_ : clear));
        }
        for (std::size_t i = 0; i < v.size() && i < widths_.size(); ++i) {
            if (widths_[i] <= 0 || v[i].isNull()) continue;
            // Counted in characters, not bytes: "Forlì" takes 6 bytes in UTF-8 but has length 5,
            // and fits a field of 5.
            const std::size_t length = core::utf8::length(v[i].toString());
            if (length <= static_cast<std::size_t>(widths_[i])) continue;
            // The first column identifies the row in the message. The first overlong column ends
            // the check, so a row is named once even if several are too long.
            const std::string key = v.empty() || v[0].isNull() ? std::string() : v[0].toString();
            const bool parcel = !columns_.empty() && core::asciiUpper(columns_[0]) == "ID_PART";
            skipped_.push_back((parcel ? "particella \"" : "riga \"") + key + "\" non memorizzata in " + table_ + ": " +
                               columns_[i] + " di " + std::to_string(length) + " caratteri, al massimo " +
                               std::to_string(widths_[i]));
            // True although the row was not stored: false would report an error for the read, and
            // this row alone is to be left out.
            return true;
        }
        return inner_->row(v, error);
    }
    bool finish(bool commit, std::string& error) override { return inner_->finish(commit, error); }

private:
    std::unique_ptr<remote::RowSink> inner_;
    std::string table_;
    std::vector<localdb::Field> fields_;
    remote::SinkMatch match_;
    std::string fallback_;
    std::vector<std::string>& skipped_;
    std::vector<std::string> columns_;
    std::vector<std::int32_t> widths_;
};

// While it lives, reads into tables of the transit database go through TransitSink.
class TransitSinkScope {
public:
    explicit TransitSinkScope(std::vector<std::string>& skipped) {
        // Read once for the scope, so every row of the download gets the same default password.
        const std::string fallback =
            IniFiles::ReadIniString("PALMARE", "PWDDEFAULT", "846", (fs::path(DataFolder) / "defaults.ini").string());
        // The factory holds a reference to `skipped` and stays installed until the destructor, so
        // the list must be declared before the scope, as Run does.
        remote::SetRowSinkFactory([fallback, &skipped](const std::string& database, const std::string& table,
                                                       remote::SinkMatch match, std::string& error) {
            std::vector<localdb::Field> fields;
            try {
                // The field widths are read through a connection of their own, closed before the
                // sink opens the same database. A failure gives a null sink with the reason in
                // `error`.
                localdb::Database db = localdb::Database::open(database, localdb::OpenMode::ReadOnly);
                fields = db.tableDefs().item(table).fields;
                db.close();
            } catch (const std::exception& e) {
                error = e.what();
                return std::unique_ptr<remote::RowSink>();
            }
            std::unique_ptr<remote::RowSink> sink = remotedb::OpenTableSink(database, table, match, error);
            if (!sink) return sink;
            return std::unique_ptr<remote::RowSink>(
                std::make_unique<TransitSink>(std::move(sink), table, std::move(fields), match, fallback, skipped));
        });
    }
    // Calls InstallTableSink instead of putting back a remembered factory, so these scopes are not
    // made to be nested.
    ~TransitSinkScope() { remotedb::InstallTableSink(); }
    // A copy would run the destructor a second time and end the redirection early.
    TransitSinkScope(const TransitSinkScope&) = delete;
    TransitSinkScope& operator=(const TransitSinkScope&) = delete;
};

// `sql` has to return a row whose first field is the count.
std::int32_t countParcels(localdb::Database& db, const std::string& sql, const std::vector<core::Variant>& params) {
    localdb::Recordset rs = db.openRecordset(sql, params);
    const std::int32_t n = rs.field(0).toLong();
    rs.close();
    return n;
}

// What the selection asked for and the items carrying the number do not give: no parcel at all,
// or a selection line whose comune or sheet has none (its items carry another download's number).
std::vector<std::string> selectionGaps(localdb::Database& db, const Request& r) {
    const std::string n = std::to_string(r.number);
    // With no parcel at all, one message stands for the whole selection instead of one for each
    // line.
    if (countParcels(db, "SELECT COUNT(*) FROM PART_DICH", {}) == 0)
        return {"nessuna particella porta il numero di scarico " + n + " (gi\xC3\xA0 assegnate a un altro scarico?)"};
    std::vector<std::string> gaps;
    for (const std::string& line : r.lines) {
        // A line is a four-character comune code followed by a four-digit sheet, and what follows
        // is not read. "A0850012" gives A085 and sheet 0012, searched as FOGLIO = 12, while "0000"
        // stands for the whole comune.
        const std::string code = line.substr(0, 4), sheet = line.size() >= 8 ? line.substr(4, 4) : std::string();
        if (!DownloadSql::IsComuneCode(code) || !DownloadSql::IsSheet(sheet)) continue;  // named by the registration
        const std::int32_t found =
            sheet == "0000" ? countParcels(db, "SELECT COUNT(*) FROM PART_DICH WHERE COD_NAZIONALE = ?", {code})
                            : countParcels(db, "SELECT COUNT(*) FROM PART_DICH WHERE COD_NAZIONALE = ? AND FOGLIO = ?",
                                           {code, core::Variant(std::stoi(sheet))});
        if (found == 0)
            gaps.push_back("riga di selezione \"" + line + "\": nessuna particella con il numero di scarico " + n);
    }
    return gaps;
}

void createTransit(const std::string& path) {
    // The old database goes first, so no row of an earlier download remains in the new one.
    mdbUtil::DeleteFileIfExists(path);
    localdb::Database db = localdb::Database::create(path, localdb::kLangGeneral);
    for (const char* t : DownloadSql::kTransitTables) db.execute(t, localdb::Execute::FailOnError);
    for (const char* t : modMain::TransitSurveyTables()) db.execute(t, localdb::Execute::NoOptions);
    db.close();
}

}  // namespace

// CardTransfer::PackageSteps copies from this same folder, which both build from DataFolder.
std::string PackageFolder() { return (fs::path(DataFolder) / "tmp" / "palmare").string(); }
std::string TransitPath() { return (fs::path(TempFolder) / "palmdb.mdb").string(); }

namespace {

// A file's size and modification time, or "-" when it is missing.
std::string fileStamp(const fs::path& p) {
    // A real stamp has the form size:time, so it cannot equal "-". The time is a raw tick count,
    // good for testing equality and not for showing.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) return "-";
    const auto time = fs::last_write_time(p, ec);
    if (ec) return "-";
    return std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count());
}

// The lines of the marker, in the order MarkComplete writes them: number, stamp of the transit
// database, stamp of the main database, description. A missing marker gives an empty list.
std::vector<std::string> markLines(const std::string& packageFolder) {
    std::vector<std::string> lines;
    std::ifstream in(fs::path(packageFolder) / kCompleteMarker);
    for (std::string line; lines.size() < 4 && std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Compares the number alone. Whether the databases are still those of the build is checked by
// SendablePackage.
bool PackageComplete(const std::string& packageFolder, std::int64_t number) {
    const std::vector<std::string> lines = markLines(packageFolder);
    return !lines.empty() && lines[0] == std::to_string(number);
}

bool MarkComplete(const std::string& packageFolder, std::int64_t number, const std::string& description) {
    // A line break in the description would cut it short when it is read back, since markLines
    // stops after four lines.
    std::string line = description;  // one line, whatever was typed
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    // The stamps are taken here, so both databases must be finished and closed by now: a later
    // write would change them and SendablePackage would refuse the package.
    std::ofstream marker(fs::path(packageFolder) / kCompleteMarker, std::ios::binary | std::ios::trunc);
    marker << number << "\r\n"
           << fileStamp(TransitPath()) << "\r\n"
           << fileStamp(fs::path(packageFolder) / "Pelagrino_ppc.db") << "\r\n"
           << line << "\r\n";
    // Closed before the test, so that a failure to write out the buffered text is seen too.
    marker.close();
    return static_cast<bool>(marker);
}

bool SendablePackage(Sendable& package) {
    const std::string folder = PackageFolder();
    const std::vector<std::string> lines = markLines(folder);
    // Number and stamps are required, the description is not. `package` may already be filled in
    // when the answer is false, so its contents count only when it is true.
    if (lines.size() < 3 || !DownloadSql::ParseNumber(lines[0], package.number)) return false;
    package.description = lines.size() > 3 ? lines[3] : std::string();
    // A transit database recorded as missing is refused outright. If it were still missing, "-"
    // would otherwise match "-".
    return lines[1] != "-" && lines[1] == fileStamp(TransitPath()) &&
           lines[2] == fileStamp(fs::path(folder) / "Pelagrino_ppc.db");
}

std::string PackageName(const Sendable& package) {
    // Gives "scarico 12 (Nord)", or "scarico 12" without a description.
    std::string name = "scarico " + std::to_string(package.number);
    if (!package.description.empty()) name += " (" + package.description + ")";
    return name;
}

void Register(const Request& r, std::vector<std::string>& problems) {
    // The updates in the open batch, with 0 meaning that none is open. The insert into
    // PALM_SCARICHI counts as the first: with 150 valid lines, the first batch holds it and 99
    // lines, the second the other 51.
    int counter = 0;
    if (!r.lines.empty()) {
        SidSde::StartUpdateBatch();
        counter = 1;
        SidSde::UpdateSde("PALM_SCARICHI", "I", 0, "", 0, DownloadSql::ScarichiAttributes(r.number, r.user, r.description),
                          "", 0);
    }
    for (const std::string& line : r.lines) {
        const std::string code = line.substr(0, 4);
        const std::string sheet = line.size() >= 8 ? line.substr(4, 4) : std::string();
        // A bad line is named and passed over, and the valid ones are still marked. The problem
        // keeps the package from being marked complete.
        if (!DownloadSql::IsComuneCode(code) || !DownloadSql::IsSheet(sheet)) {
            problems.push_back("riga di selezione \"" + line + "\" non valida");
            continue;
        }
        if (counter == 0) SidSde::StartUpdateBatch();
        // Nothing here tells how many parcels the condition reached. Run finds out later through
        // selectionGaps, which counts what came back under the number.
        SidSde::UpdateSde("KEBOPLAV", "U", 0, "", 0, DownloadSql::MarkAttributes(r.number),
                          DownloadSql::MarkCondition(code, sheet, r.idLav), 0);
        if (++counter == kBatch) {
            SidSde::EndUpdateBatch(0);
            counter = 0;
        }
    }
    // Ends the last, partly filled batch. When the updates filled it exactly, it was already ended
    // in the loop and the counter is 0.
    if (counter > 0) SidSde::EndUpdateBatch(0);
}

Outcome Run(const Request& r, const HandheldStage::Hooks& hooks) {
    Outcome out;
    auto progress = [&](const std::string& t) {
        if (hooks.progress) hooks.progress(t);
    };
    // A replica builds again from parcels that already carry the number, so nothing is registered
    // on the server.
    if (!r.replica) {
        progress("Assegno codice scarico");
        Register(r, out.problems);
    }
    const std::string transit = TransitPath();
    // The transit database is about to be replaced: the package built with it is no longer one
    // that can be sent, until this build completes.
    std::error_code ec;
    fs::remove(fs::path(PackageFolder()) / kCompleteMarker, ec);
    try {
        progress("Creo db PALM");
        createTransit(transit);
    } catch (const std::exception& e) {
        out.problems.push_back(std::string("database di transito non creato: ") + e.what());
        return out;
    }
    {
        // Declared before `sinks` so that it is destroyed after it: the installed factory refers
        // to this list.
        std::vector<std::string> skipped;
        TransitSinkScope sinks(skipped);
        // The steps are numbered from 1. The first select that fails ends the build, as the later
        // stages would work on incomplete tables.
        for (int i = 1; i <= DownloadSql::kSelectCount; ++i) {
            const DownloadSql::SelectStep s = DownloadSql::Select(i, r.number, r.province);
            progress(s.progress);
            if (SidSde::SelectToMdbTable(r.user, s.sql, s.columns, transit, s.table, "", 0) != 0) {
                out.problems.push_back(std::string("selezione \"") + s.progress + "\" non riuscita");
                return out;
            }
        }
        // Rows left out do not stop the selects, but as problems they keep the package from being
        // complete.
        out.problems.insert(out.problems.end(), skipped.begin(), skipped.end());
    }
    const std::string package = PackageFolder();
    try {
        localdb::Database db = localdb::Database::open(transit, localdb::OpenMode::ReadWrite);
        // The indexes come after the rows, so that filling the tables does not have to maintain
        // them, and before the counts and the handheld stage that query them.
        for (const char* index : DownloadSql::kTransitIndexes) db.execute(index, localdb::Execute::FailOnError);
        const std::vector<std::string> gaps = selectionGaps(db, r);
        out.problems.insert(out.problems.end(), gaps.begin(), gaps.end());
        HandheldStage::Result stage = HandheldStage::Run(db, package, hooks);
        // Closed before MarkComplete takes the stamp of this file.
        db.close();
        out.problems.insert(out.problems.end(), stage.problems.begin(), stage.problems.end());
        out.notes = std::move(stage.notes);
    } catch (const std::exception& e) {
        out.problems.push_back(std::string("errore nel database di transito: ") + e.what());
        return out;
    }
    // Returning without the marker is what makes SendablePackage refuse this build, even though
    // its files are in the package folder.
    if (!out.problems.empty()) return out;
    out.complete = MarkComplete(package, r.number, r.description);
    if (!out.complete) out.problems.push_back("pacchetto non registrato come completo");
    return out;
}

std::string ClosingText(const Outcome& out) {
    std::string text = "Scarico dati terminato!";
    // Joins the lines with "; " and closes with a full stop: "a" and "b" give "a; b.".
    auto add = [&text](const std::vector<std::string>& lines) {
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "; " : "") + lines[i];
        text += ".";
    };
    // Each way Run ends without completing adds a problem first, so this list has something to
    // show. Notes follow in either case.
    if (!out.complete) {
        text += "\nAttenzione, il pacchetto non \xC3\xA8 completo: ";
        add(out.problems);
    }
    if (!out.notes.empty()) {
        text += "\n";
        add(out.notes);
    }
    return text;
}

}  // namespace DownloadBuild
