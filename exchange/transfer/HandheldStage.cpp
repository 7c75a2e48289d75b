#include "exchange/transfer/HandheldStage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "exchange/handheld/HandheldDb.h"
#include "exchange/handheld/modMainSchema.h"
#include "exchange/transfer/DownloadSql.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/mdbUtil.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "foundation/text/clsFastString.h"
#include "handheld/package/EarlierResults.h"
#include "platform/localdb/LocalDb.h"

namespace fs = std::filesystem;

namespace HandheldStage {

namespace {

using core::Variant;

enum class Kind { Text, Number };

// One fill: a transit query and the kinds of its columns, in the order of the handheld table.
struct Fill {
    std::string progress;
    std::string table;
    std::string sql;
    std::vector<Kind> kinds;
};

bool isReceipt(const std::string& name) {
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return lower.starts_with("ricevuta") && lower.ends_with(".pdf");
}

std::string text(const Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// A refusal because the row's key stands already: a duplicate in the server's data.
bool isDuplicate(std::int32_t code, const std::string& error) {
    constexpr std::int32_t kConstraint = 19;  // SQLITE_CONSTRAINT
    return code == kConstraint && error.starts_with("UNIQUE constraint failed");
}

// The tables whose rows belong to a parcel (their first value is ID_PART); the others hold codes.
bool parcelTable(const std::string& table) {
    for (const char* t : {"PART_DICH", "UTIL_DICH", "UTIL_RILE", "FAG_RILE", "NORME_RILE"})
        if (table == t) return true;
    return false;
}

// One line for the closing box on the rows of `table` left out as duplicates, by their keys.
std::string duplicateNote(const std::string& table, const std::string& place, const std::vector<std::string>& keys) {
    constexpr std::size_t kNamed = 5;
    const bool parcel = parcelTable(table), one = keys.size() == 1;
    std::string text = table + place + ", righe doppie nei dati del server (scritta solo la prima): " +
                       (one ? (parcel ? "particella " : "codice ") : (parcel ? "particelle " : "codici "));
    for (std::size_t i = 0; i < keys.size() && i < kNamed; ++i) text += (i ? ", " : "") + keys[i];
    if (keys.size() > kNamed) text += (parcel ? " e altre " : " e altri ") + std::to_string(keys.size() - kNamed);
    return text;
}

// Statements of one database file, all in one transaction. A row whose key the file holds already
// is a duplicate in the server's data: it is left out and named in `notes` (the first row stands
// and the package stays whole, as with missing tiles). Other refused rows are a problem.
class Writer {
public:
    // `place` follows a table's name in the notes (" del comune L682").
    Writer(const fs::path& path, std::vector<std::string>& problems, std::vector<std::string>& notes,
           std::string place = {})
        : problems_(problems), notes_(notes), name_(path.string()), place_(std::move(place)) {
        handle_ = sqll_createdb(path);
        if (!handle_) problems_.push_back("database " + name_ + " non creato");
        else sqll_execute(handle_, "BEGIN");
    }
    ~Writer() { close(); }
    std::int32_t handle() const { return handle_; }
    // A row of `table` whose first value is `key`.
    void insert(std::string_view statement, const std::string& table, const Variant& key) {
        if (!handle_) return;
        const std::int32_t code = sqll_execute(handle_, statement);
        if (code == 0) return;
        std::string error = sqll_lastError(handle_);
        if (isDuplicate(code, error)) {
            auto at = std::find_if(duplicates_.begin(), duplicates_.end(), [&](const auto& d) { return d.first == table; });
            if (at == duplicates_.end()) at = duplicates_.insert(at, {table, {}});
            const std::string k = text(key);
            if (std::find(at->second.begin(), at->second.end(), k) == at->second.end()) at->second.push_back(k);
            return;
        }
        ++refused_;
        if (firstError_.empty()) firstError_ = std::move(error);
    }
    // A statement other than a row; a failure is a problem of the database.
    void execute(const std::string& statement, const std::string& what) {
        if (handle_ && sqll_execute(handle_, statement) != 0)
            problems_.push_back(what + " non scritte in " + name_ + " (" + sqll_lastError(handle_) + ")");
    }
    void close() {
        if (!handle_) return;
        if (sqll_execute(handle_, "COMMIT") != 0) {
            problems_.push_back("database " + name_ + " non scritto: " + sqll_lastError(handle_));
            sqll_execute(handle_, "ROLLBACK");
        } else {
            if (refused_ > 0)
                problems_.push_back(std::to_string(refused_) + " righe rifiutate da " + name_ + " (" + firstError_ + ")");
            for (const auto& [table, keys] : duplicates_) notes_.push_back(duplicateNote(table, place_, keys));
        }
        sqll_closeDb(handle_);
        handle_ = 0;
    }

private:
    std::vector<std::string>& problems_;
    std::vector<std::string>& notes_;
    std::string name_;
    std::string place_;
    std::int32_t handle_ = 0;
    int refused_ = 0;
    std::string firstError_;
    // The keys of the rows left out, by table in the order met.
    std::vector<std::pair<std::string, std::vector<std::string>>> duplicates_;
};

// Reads the fill's query forward once, one row at a time, and writes each row as one statement.
void runFill(localdb::Database& transit, const Fill& fill, Writer& out, clsFastString& row,
             const std::function<Variant(const localdb::RowStream&, int)>& value = {}) {
    localdb::RowStream rs = transit.openStream(fill.sql);
    for (; !rs.eof(); rs.moveNext()) {
        row.ResetString();
        row.Add("INSERT INTO ");
        row.Add(fill.table);
        row.Add(" VALUES (");
        for (std::size_t i = 0; i < fill.kinds.size(); ++i) {
            const int at = static_cast<int>(i);
            Variant changed;
            if (value) changed = value(rs, at);
            const Variant& v = value ? changed : rs.field(at);
            if (i) row.Add(",");
            row.Add(fill.kinds[i] == Kind::Text ? UtilityVarie::SqlText(v) : UtilityVarie::SqlValue(v));
        }
        row.Add(")");
        out.insert(row.GetStr(), fill.table, rs.field(0));
    }
    rs.close();
}

std::vector<Kind> kinds(const char* pattern) {
    std::vector<Kind> out;
    for (const char* c = pattern; *c; ++c) out.push_back(*c == 'n' ? Kind::Number : Kind::Text);
    return out;
}

}  // namespace

void PurgePackageFolder(const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (!e.is_directory() && !isReceipt(e.path().filename().string())) mdbUtil::DeleteFileIfExists(e.path().string());
    mdbUtil::PrepareWorkFolder(folder, 1);
}

Result Run(localdb::Database& transit, const std::string& packageFolder, const Hooks& hooks) {
    Result result;
    auto progress = [&](const std::string& t) {
        if (hooks.progress) hooks.progress(t);
    };
    std::vector<std::string> codes;
    // The list grows in blocks: only the first `count` entries are rows.
    const std::int32_t count =
        mdbUtil::LoadTextColumn(transit, "SELECT COD_NAZIONALE FROM PART_DICH GROUP BY COD_NAZIONALE", codes);
    codes.resize(static_cast<std::size_t>(count));
    for (const std::string& c : codes) {
        if (DownloadSql::IsComuneCode(c))
            result.comuni.push_back(c);
        else
            result.problems.push_back("comune \"" + c + "\" saltato: codice non valido");
    }

    PurgePackageFolder(packageFolder);
    const fs::path root(packageFolder);
    clsFastString row;

    {
        Writer main(root / "Pelagrino_ppc.db", result.problems, result.notes);
        modMain::CreateMainDbTables(main.handle(), nullptr);
        progress("Carico lista comuni");
        for (std::string code : result.comuni) {
            row.ResetString();
            row.Add("INSERT INTO COMUNI VALUES (");
            row.Add(SqlLiteral::Quote(code));
            row.Add(",");
            row.Add(SqlLiteral::Quote(GestTabelle::LeggiNomeComune(code)));
            row.Add(",");
            row.Add(SqlLiteral::Quote(GestTabelle::LeggiSiglaProvincia(code)));
            row.Add(")");
            main.insert(row.GetStr(), "COMUNI", Variant(code));
        }
        progress("Carico lista agronomi");
        localdb::Recordset rs =
            transit.openRecordset("SELECT COD_AGRONOMO, NOME, PWD FROM AGRONOMI", localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext()) {
            row.ResetString();
            row.Add("INSERT INTO AGRONOMI VALUES (");
            for (int i = 0; i < 3; ++i) {
                if (i) row.Add(",");
                row.Add(SqlLiteral::Quote(text(rs.field(i))));
            }
            row.Add(")");
            main.insert(row.GetStr(), "AGRONOMI", rs.field(0));
        }
        rs.close();
    }

    for (const std::string& code : result.comuni) {
        const fs::path folder = root / code;
        mdbUtil::PrepareWorkFolder(folder.string(), 0);
        const std::string q = SqlLiteral::Quote(code);
        const std::string tag = " [" + code + "]";
        {
            Writer db(folder / "db_comu.db", result.problems, result.notes, " del comune " + code);
            modMain::CreateComuneDbTables(db.handle(), nullptr);
            const Fill parcels{"Elaboro elenco particelle" + tag, "PART_DICH",
                               "SELECT ID_PART, COD_NAZIONALE, PROV, COMU, SEZI, FOGLIO, PART, SUB, COORDX, COORDY, "
                               "TIPO_LAVO, NUME_SCAR, NUME_FOTO_RICH, FLAG_LAVO, NULL FROM PART_DICH "
                               "WHERE COD_NAZIONALE = " + q + " ORDER BY FOGLIO, PART, SUB",
                               kinds("tttttnttnntnntt")};
            progress(parcels.progress);
            runFill(transit, parcels, db, row, [](const localdb::RowStream& rs, int i) {
                if (i == 12) {
                    const std::string t = text(rs.field(10));
                    if (t == "A" || t == "E") return Variant(1);
                }
                return rs.field(i);
            });
            // Each parcel counts once, even when it stands twice in the transit PART_DICH.
            const std::vector<Fill> fills = {
                {"Elaboro uilizzi dichiarati" + tag, "UTIL_DICH",
                 "SELECT U.ID_PART, U.CODI_UTIL, U.CODI_VARI, SUM(U.SUPE_DICH) FROM UTIL_DICH U INNER JOIN "
                 "(SELECT DISTINCT ID_PART FROM PART_DICH WHERE COD_NAZIONALE = " + q + ") P ON P.ID_PART = U.ID_PART "
                 "GROUP BY U.ID_PART, U.CODI_UTIL, U.CODI_VARI",
                 kinds("tttn")},
                {"Elaboro norme" + tag, "NORME", "SELECT CODI_NORMA, DESCR FROM NORME", kinds("tt")},
                {"Elaboro uilizzi dichiarati" + tag, "CODI_DICH", "SELECT '1', CODI_UTIL, CODI_VARI, DESCR FROM CODI_DICH",
                 kinds("tttt")},
                {"Elaboro codici uilizzi rilevati" + tag, "CODI_RILE_UTIL",
                 "SELECT CODI_UTIL, DESCR, DESC_BREVE FROM CODI_RILE_UTIL", kinds("ttt")},
                {"Elaboro uilizzi gi\xC3\xA0 rilevati" + tag, "UTIL_RILE",
                 "SELECT ID_PART, CODI_UTIL, STAT_COLT, COORDX, COORDY, [NOTE] FROM UTIL_RILE", kinds("tttnnt")},
                {"Elaboro FAG gi\xC3\xA0 rilevati" + tag, "FAG_RILE",
                 "SELECT ID_PART, PROG_POLI, SEST_REGO, DIST_TRA_FILA, DIST_SU_FILA, NUME_NOCC, NUME_NOCE, NUME_MAND, "
                 "NUME_PIST, NUME_CARR, NUME_CAST, NUME_ALTR, FLAG_PROD, FLAG_ERBA FROM FAG_RILE",
                 kinds("tntttttttttttt")},
                {"Elaboro norme gi\xC3\xA0 rilevate" + tag, "NORME_RILE",
                 "SELECT ID_PART, CODI_NORMA, VIOLAZIONE FROM NORME_RILE", kinds("ttt")},
            };
            for (const Fill& f : fills) {
                progress(f.progress);
                runFill(transit, f, db, row);
            }
            // The earlier results kept apart from the rows the inspector will add, in the same
            // transaction: the handheld then never needs room for them.
            for (const std::string& s : EarlierResults::CopyStatements()) db.execute(s, "copie dei rilievi precedenti");
        }
        progress("Scarico grafica comune" + tag);
        if (hooks.maps) {
            const maps::MapPackageResult m = hooks.maps(code);
            if (!m.complete) result.problems.push_back(m.problem.empty() ? "mappe di " + code + " non scaricate" : m.problem);
            if (!m.notice.empty()) result.notes.push_back(m.notice);
        }
    }
    return result;
}

}  // namespace HandheldStage
