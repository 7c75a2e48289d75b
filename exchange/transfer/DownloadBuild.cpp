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
#include "platform/localdb/LocalDb.h"
#include "platform/remotedb/TableSink.h"

namespace fs = std::filesystem;

namespace DownloadBuild {

namespace {

constexpr int kBatch = 100;

// Stores AGRONOMI.PWD in its hashed form; an empty birth date gives the default password.
class PasswordSink : public remote::RowSink {
public:
    PasswordSink(std::unique_ptr<remote::RowSink> inner, std::string fallback)
        : inner_(std::move(inner)), fallback_(std::move(fallback)) {}
    bool begin(const std::vector<std::string>& columns, std::string& error) override {
        return inner_->begin(columns, error);
    }
    bool row(const std::vector<core::Variant>& values, std::string& error) override {
        std::vector<core::Variant> v = values;
        if (v.size() >= 3) {
            const std::string clear = v[2].isNull() ? std::string() : v[2].toString();
            v[2] = core::Variant(StoredPassword::Make(clear.empty() ? fallback_ : clear));
        }
        return inner_->row(v, error);
    }
    bool finish(bool commit, std::string& error) override { return inner_->finish(commit, error); }

private:
    std::unique_ptr<remote::RowSink> inner_;
    std::string fallback_;
};

// While it lives, reads into AGRONOMI go through PasswordSink.
class PasswordSinkScope {
public:
    PasswordSinkScope() {
        const std::string fallback =
            IniFiles::ReadIniString("PALMARE", "PWDDEFAULT", "846", (fs::path(DataFolder) / "defaults.ini").string());
        remote::SetRowSinkFactory([fallback](const std::string& database, const std::string& table,
                                             remote::SinkMatch match, std::string& error) {
            std::unique_ptr<remote::RowSink> sink = remotedb::OpenTableSink(database, table, match, error);
            if (!sink) return sink;
            return std::unique_ptr<remote::RowSink>(std::make_unique<PasswordSink>(std::move(sink), fallback));
        });
    }
    ~PasswordSinkScope() { remotedb::InstallTableSink(); }
    PasswordSinkScope(const PasswordSinkScope&) = delete;
    PasswordSinkScope& operator=(const PasswordSinkScope&) = delete;
};

void createTransit(const std::string& path) {
    mdbUtil::DeleteFileIfExists(path);
    localdb::Database db = localdb::Database::create(path, localdb::kLangGeneral);
    for (const char* t : DownloadSql::kTransitTables) db.execute(t, localdb::Execute::FailOnError);
    for (const char* t : modMain::TransitSurveyTables()) db.execute(t, localdb::Execute::NoOptions);
    db.close();
}

}  // namespace

std::string PackageFolder() { return (fs::path(DataFolder) / "tmp" / "palmare").string(); }
std::string TransitPath() { return (fs::path(TempFolder) / "palmdb.mdb").string(); }

bool PackageComplete(const std::string& packageFolder, std::int64_t number) {
    std::ifstream in(fs::path(packageFolder) / kCompleteMarker);
    std::string line;
    if (!in || !std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line == std::to_string(number);
}

void Register(const Request& r, std::vector<std::string>& problems) {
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
        if (!DownloadSql::IsComuneCode(code) || !DownloadSql::IsSheet(sheet)) {
            problems.push_back("riga di selezione \"" + line + "\" non valida");
            continue;
        }
        if (counter == 0) SidSde::StartUpdateBatch();
        SidSde::UpdateSde("KEBOPLAV", "U", 0, "", 0, DownloadSql::MarkAttributes(r.number),
                          DownloadSql::MarkCondition(code, sheet, r.idLav), 0);
        if (++counter == kBatch) {
            SidSde::EndUpdateBatch(0);
            counter = 0;
        }
    }
    if (counter > 0) SidSde::EndUpdateBatch(0);
}

Outcome Run(const Request& r, const HandheldStage::Hooks& hooks) {
    Outcome out;
    auto progress = [&](const std::string& t) {
        if (hooks.progress) hooks.progress(t);
    };
    if (!r.replica) {
        progress("Assegno codice scarico");
        Register(r, out.problems);
    }
    const std::string transit = TransitPath();
    try {
        progress("Creo db PALM");
        createTransit(transit);
    } catch (const std::exception& e) {
        out.problems.push_back(std::string("database di transito non creato: ") + e.what());
        return out;
    }
    for (int i = 1; i <= DownloadSql::kSelectCount; ++i) {
        const DownloadSql::SelectStep s = DownloadSql::Select(i, r.number, r.province);
        progress(s.progress);
        std::int32_t rc;
        if (i == 5) {
            PasswordSinkScope hashed;
            rc = SidSde::SelectToMdbTable(r.user, s.sql, s.columns, transit, s.table, "", 0);
        } else {
            rc = SidSde::SelectToMdbTable(r.user, s.sql, s.columns, transit, s.table, "", 0);
        }
        if (rc != 0) {
            out.problems.push_back(std::string("selezione \"") + s.progress + "\" non riuscita");
            return out;
        }
    }
    const std::string package = PackageFolder();
    try {
        localdb::Database db = localdb::Database::open(transit, localdb::OpenMode::ReadWrite);
        for (const char* index : DownloadSql::kTransitIndexes) db.execute(index, localdb::Execute::FailOnError);
        HandheldStage::Result stage = HandheldStage::Run(db, package, hooks);
        db.close();
        out.problems.insert(out.problems.end(), stage.problems.begin(), stage.problems.end());
    } catch (const std::exception& e) {
        out.problems.push_back(std::string("errore nel database di transito: ") + e.what());
        return out;
    }
    if (!out.problems.empty()) return out;
    std::ofstream marker(fs::path(package) / kCompleteMarker, std::ios::binary | std::ios::trunc);
    marker << r.number << "\r\n";
    marker.close();
    out.complete = static_cast<bool>(marker);
    if (!out.complete) out.problems.push_back("pacchetto non registrato come completo");
    return out;
}

}  // namespace DownloadBuild
