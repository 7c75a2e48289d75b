// The pre-update hook (Debian's SQLite has it) sees the rows a REPLACE deletes.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include "standin/Database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <utility>

#include "platform/core/AsciiCase.h"
#include "platform/core/NumberText.h"
#include "platform/remote/Wire.h"
#include "standin/Dialect.h"
#include "standin/FieldList.h"
#include "standin/Password.h"
#include "standin/Rights.h"
#include "standin/Scripts.h"
#include "standin/TextFunctions.h"

namespace standin {

// The bounds of the request running; see Database::Limits. `role` gives its writes' rights.
struct Database::Request {
    Database& db;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
    std::int64_t rows = 0;
    std::size_t bytes = 0;
    int role = kNoRole;
    std::string forbidden;  // why a row the request deleted was not its to delete
    std::string clock;      // the time of the write batch running: its SYSDATE
    explicit Request(Database& d)
        : db(d),
          deadline(std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(d.limits_.seconds))) {
        db.running_ = this;
        db.denied_.clear();
    }
    ~Request() { db.running_ = nullptr; }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
};

// What the registered functions, the authorizer and the progress handler read of a Database.
struct DatabaseAccess {
    static Database::Request* running(Database& db) { return db.running_; }
    static const std::string& callerUser(Database& db) { return db.callerUser_; }
    static PasswordMemo* callerMemo(Database& db) { return db.callerMemo_; }
    static std::string& denied(Database& db) { return db.denied_; }
    static std::vector<std::string>& written(Database& db) { return db.written_; }
    static const std::vector<std::pair<std::string, int>>& ownDeleteColumns(Database& db) { return db.ownDeleteColumns_; }
    static const std::vector<std::pair<const Versions*, std::vector<std::string>>>& versionColumns(Database& db) {
        return db.versionColumns_;
    }
    static int role(Database& db) { return db.running_ ? db.running_->role : kNoRole; }
    static sqlite3_stmt* plainPrintf(Database& db, int args) { return db.plainPrintf(args); }
    static sqlite3* plain(Database& db) { return db.plain_; }
};

namespace {

// While set, statements are the stand-in's own and pass the authorizer.
thread_local bool g_internal = false;

struct Internal {
    bool saved;
    Internal() : saved(g_internal) { g_internal = true; }
    ~Internal() { g_internal = saved; }
};

// A statement of the stand-in's own (it passes the authorizer) with text parameters bound in
// order; finalized with it.
class OwnStatement {
public:
    OwnStatement(sqlite3* db, const char* sql, std::initializer_list<std::string_view> texts) {
        sqlite3_prepare_v2(db, sql, -1, &st_, nullptr);
        int i = 0;
        for (std::string_view t : texts) sqlite3_bind_text(st_, ++i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    ~OwnStatement() { sqlite3_finalize(st_); }
    OwnStatement(const OwnStatement&) = delete;
    OwnStatement& operator=(const OwnStatement&) = delete;
    bool row() { return sqlite3_step(st_) == SQLITE_ROW; }
    bool done() { return sqlite3_step(st_) == SQLITE_DONE; }
    sqlite3_stmt* get() { return st_; }

private:
    Internal internal_;
    sqlite3_stmt* st_ = nullptr;
};

bool startsWithNoCase(const char* s, const char* prefix) {
    if (!s) return false;
    for (; *prefix; ++s, ++prefix)
        if (std::toupper(static_cast<unsigned char>(*s)) != *prefix) return false;
    return true;
}

// The sequence of download numbers: who draws a number is recorded (STANDIN_ISSUED).
constexpr std::string_view kDownloadSequence = "PALM_SCARICHI_SEQ";

// The stand-in's own tables, which request SQL never reaches.
bool ownTable(const char* name) { return startsWithNoCase(name, "STANDIN_"); }

// What the schema's triggers read of them: the clock of the batch running, the unit rows it
// inserted, the succession of unit rows (unit_versions.sql) and the download numbers issued, to
// whom, whether registered, and up to which number nobody was recorded (STANDIN_CONFIG), and the
// parcels each download held (STANDIN_DOWNLOAD_PARCELS).
bool readByTriggers(const char* name) {
    if (!name) return false;
    const std::string n = core::asciiUpper(name);
    return n == "STANDIN_BATCH" || n == "STANDIN_BATCH_UIU" || n == "STANDIN_UIU_SUCCESSION" ||
           n == "STANDIN_SEQUENCES" || n == "STANDIN_ISSUED" || n == "STANDIN_CONFIG" ||
           n == "STANDIN_DOWNLOAD_PARCELS";
}

// What they write of them: the unit rows the batch running inserted and those it closed, and the
// download numbers registered and the parcels each download held (return_keys.sql).
bool writtenByTriggers(const char* name) {
    if (!name) return false;
    const std::string n = core::asciiUpper(name);
    return n == "STANDIN_BATCH_UIU" || n == "STANDIN_BATCH_CLOSED" || n == "STANDIN_ISSUED" ||
           n == "STANDIN_DOWNLOAD_PARCELS";
}

int authorize(void* data, int action, const char* a1, const char* a2, const char*, const char* trigger) {
    if (g_internal) return SQLITE_OK;
    Database& db = *static_cast<Database*>(data);
    auto deny = [&db](std::string why) {
        DatabaseAccess::denied(db) = std::move(why);
        return SQLITE_DENY;
    };
    auto change = [&](Change c) {
        if (ownTable(a1)) return deny("the statement reaches objects that requests may not use");
        if (a1 && c != Change::Delete) DatabaseAccess::written(db).emplace_back(a1);
        const auto why = refusal(DatabaseAccess::role(db), c, a1 ? a1 : "", c == Change::Update && a2 ? a2 : "");
        return why ? deny("the user may not change this: " + *why) : SQLITE_OK;
    };
    switch (action) {
    case SQLITE_READ:
        // A request defines no trigger or view: one that reads is the schema's.
        if (trigger && readByTriggers(a1)) return SQLITE_OK;
        return ownTable(a1) ? deny("the statement reaches objects that requests may not use") : SQLITE_OK;
    case SQLITE_INSERT:
        // A request defines no trigger: one that writes is the schema's (so for updates below).
        if (trigger && writtenByTriggers(a1)) return SQLITE_OK;
        return change(Change::Insert);
    case SQLITE_UPDATE:
        if (trigger && writtenByTriggers(a1)) return SQLITE_OK;
        return change(Change::Update);
    case SQLITE_DELETE:
        return change(Change::Delete);
    case SQLITE_FUNCTION:
        // SQLite's JSON functions build texts past every bound before they fail: not served.
        return startsWithNoCase(a2, "JSON") ? deny("the JSON functions are not served") : SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        // DDL, PRAGMA, ATTACH, transactions and savepoints are the stand-in's alone.
        return deny("the statement reaches objects that requests may not use");
    }
}

// The value test of DECODE (below): Null equals only Null, numbers compare as numbers.
bool sameValue(sqlite3_value* a, sqlite3_value* b);

// A row a request's own statement updates (not one the schema's triggers update for it) in a
// table whose rows requests may only close: nothing when the change only closes it, else why not.
std::optional<std::string> versionChange(Database& db, sqlite3* handle, const char* table) {
    if (sqlite3_preupdate_depth(handle) != 0) return std::nullopt;
    for (const auto& [rule, names] : DatabaseAccess::versionColumns(db)) {
        if (sqlite3_stricmp(rule->table, table) != 0) continue;
        std::string endBefore;
        std::vector<std::string> changed;
        for (int i = 0; i < sqlite3_preupdate_count(handle) && i < static_cast<int>(names.size()); ++i) {
            sqlite3_value* before = nullptr;
            sqlite3_value* after = nullptr;
            if (sqlite3_preupdate_old(handle, i, &before) != SQLITE_OK ||
                sqlite3_preupdate_new(handle, i, &after) != SQLITE_OK)
                return "the row of " + std::string(table) + " cannot be read";
            if (sqlite3_stricmp(names[i].c_str(), rule->end) == 0 && before && sqlite3_value_text(before))
                endBefore = reinterpret_cast<const char*>(sqlite3_value_text(before));
            if (!sameValue(before, after)) changed.push_back(names[i]);
        }
        return versionRefusal(*rule, endBefore, changed);
    }
    return std::nullopt;
}

// Every row a request deletes, the rows a conflict resolution deletes included (the authorizer
// is never asked about those): one the caller may not delete fails the statement.
void onPreupdate(void* data, sqlite3* handle, int op, const char* schema, const char* table, sqlite3_int64,
                 sqlite3_int64) {
    if (g_internal || (op != SQLITE_DELETE && op != SQLITE_UPDATE) || !table) return;
    Database& db = *static_cast<Database*>(data);
    auto* r = DatabaseAccess::running(db);
    if (!r || !r->forbidden.empty()) return;
    if (schema && std::strcmp(schema, "main") != 0) return;
    if (op == SQLITE_UPDATE) {
        if (auto why = versionChange(db, handle, table)) r->forbidden = *why;
        return;
    }
    if (auto why = refusal(r->role, Change::Delete, table)) {
        r->forbidden = *why;
        return;
    }
    for (const auto& [name, column] : DatabaseAccess::ownDeleteColumns(db)) {
        if (sqlite3_stricmp(name.c_str(), table) != 0) continue;
        sqlite3_value* owner = nullptr;
        const unsigned char* text = nullptr;
        if (sqlite3_preupdate_old(handle, column, &owner) == SQLITE_OK && owner) text = sqlite3_value_text(owner);
        std::string who = text ? reinterpret_cast<const char*>(text) : "";
        for (char& ch : who) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (who != DatabaseAccess::callerUser(db))
            r->forbidden = "rows of " + name + " are deleted by their own user only";
    }
}

std::string stampOf(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[20];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &tm);
    return buf;
}

// The wall clock to the second, read as SQLite reads it for its own 'now' (the schema's defaults):
// time() may trail it by a tick at a second's turn.
std::time_t wallNow() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

std::string nowStamp() { return stampOf(wallNow()); }

std::string_view argView(sqlite3_value* v) {
    const unsigned char* t = sqlite3_value_text(v);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_value_bytes(v)))
             : std::string_view();
}

std::string argText(sqlite3_value* v) { return std::string(argView(v)); }

std::string upperAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool all14Digits(const std::string& s) {
    if (s.size() != 14) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

Database& databaseOf(sqlite3_context* ctx) { return *static_cast<Database*>(sqlite3_user_data(ctx)); }

// False, failing the call, when the request has run past its time: every registered function
// asks before it works, so none outlasts the request.
bool inTime(sqlite3_context* ctx) {
    auto* r = DatabaseAccess::running(databaseOf(ctx));
    if (!r || std::chrono::steady_clock::now() < r->deadline) return true;
    r->timedOut = true;
    sqlite3_result_error(ctx, "the request ran past its time", -1);
    return false;
}

// The longest text a function may answer: SQLite's bound of every value.
std::size_t longestValue(sqlite3_context* ctx) {
    return static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1));
}

void resultText(sqlite3_context* ctx, std::string_view text) {
    if (text.size() > longestValue(ctx)) return sqlite3_result_error_toobig(ctx);
    sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// One time for all the statements of a write batch, as its unit rows take it.
void fnSysdate(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* r = DatabaseAccess::running(databaseOf(ctx));
    resultText(ctx, r && !r->clock.empty() ? r->clock : nowStamp());
}

void fnToDate(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string t = argText(argv[0]);
    std::string f = argc > 1 ? upperAscii(argText(argv[1])) : "YYYYMMDDHH24MISS";
    std::string out;
    if (f == "YYYYMMDDHH24MISS" && all14Digits(t)) out = t;
    else if (f == "YYYYMMDD" && t.size() == 8) out = t + "000000";
    else if (f == "DD/MM/YYYY" && t.size() == 10 && t[2] == '/' && t[5] == '/')
        out = t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2) + "000000";
    if (!all14Digits(out)) return sqlite3_result_error(ctx, "TO_DATE: the date does not match its format", -1);
    resultText(ctx, out);
}

// A date (14 digits) plus a number of days, fractions too, to the nearest second: Oracle's date
// arithmetic. The calendar's own, without a time zone, as Oracle's DATE has none.
void fnAddDays(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const std::string date = argText(argv[0]);
    const double seconds = std::round(sqlite3_value_double(argv[1]) * 86400.0);
    if (!all14Digits(date)) return sqlite3_result_error(ctx, "date arithmetic: the value is not a date", -1);
    // Past year 9999 either way is no date (and a number that large does not fit a time).
    if (!(std::fabs(seconds) < 10000.0 * 366 * 86400)) return sqlite3_result_error(ctx, "date arithmetic: out of range", -1);
    std::tm tm{};
    tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(date.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(date.substr(6, 2));
    tm.tm_hour = std::stoi(date.substr(8, 2));
    tm.tm_min = std::stoi(date.substr(10, 2));
    tm.tm_sec = std::stoi(date.substr(12, 2));
    const std::time_t t = timegm(&tm) + static_cast<std::time_t>(seconds);
    std::tm out{};
    if (!gmtime_r(&t, &out) || out.tm_year + 1900 < 1 || out.tm_year + 1900 > 9999)
        return sqlite3_result_error(ctx, "date arithmetic: out of range", -1);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", out.tm_year + 1900, out.tm_mon + 1, out.tm_mday,
                  out.tm_hour, out.tm_min, out.tm_sec);
    resultText(ctx, buf);
}

void fnToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string f = argc > 1 ? upperAscii(argText(argv[1])) : "";
    std::string out;
    if (f.empty()) {
        if (type == SQLITE_INTEGER) out = core::formatNumber(static_cast<std::int64_t>(sqlite3_value_int64(argv[0])));
        else if (type == SQLITE_FLOAT) out = core::formatNumber(sqlite3_value_double(argv[0]));
        else out = argText(argv[0]);
    } else if (f == "YYYYMMDDHH24MISS") {
        out = argText(argv[0]);
    } else if (f == "MMYYYY") {
        std::string d = argText(argv[0]);
        if (d.size() < 6) return sqlite3_result_error(ctx, "TO_CHAR: not a date", -1);
        out = d.substr(4, 2) + d.substr(0, 4);
    } else if (f.find_first_not_of("09") == std::string::npos) {
        // The answer is one longer than its format.
        if (f.size() + 1 > longestValue(ctx)) return sqlite3_result_error_toobig(ctx);
        double v = sqlite3_value_double(argv[0]);
        double a = core::roundHalfEven(v < 0 ? -v : v);
        // Too large for the format anyway: no cast of an out-of-range double.
        std::string digits = a < 1e18 ? std::to_string(static_cast<long long>(a)) : std::string(f.size() + 1, '9');
        if (digits.size() > f.size()) {
            out = std::string(f.size() + 1, '#');
        } else {
            std::size_t pad = f.size() - digits.size();
            std::string padded;
            for (std::size_t i = 0; i < pad; ++i) padded.push_back(f[i] == '0' ? '0' : ' ');
            out = std::string(v < 0 ? "-" : " ") + padded + digits;
        }
    } else {
        return sqlite3_result_error(ctx, "TO_CHAR: format not supported", -1);
    }
    resultText(ctx, out);
}

// A number text that fits a double; `fits` false when it is a number too large for one.
std::optional<double> finiteNumber(const std::string& text, bool& fits) {
    bool outOfRange = false;
    std::optional<double> v = core::parseNumberStrict(text, &outOfRange);
    fits = !outOfRange && (!v || std::isfinite(*v));
    if (!fits) return std::nullopt;
    return v;
}

void fnToNumber(sqlite3_context* ctx, int, sqlite3_value** argv) {
    int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
    std::string t = argText(argv[0]);
    bool fits = true;
    auto v = finiteNumber(t, fits);
    if (!fits) return sqlite3_result_error(ctx, "TO_NUMBER: the number is too large", -1);
    if (!v) return sqlite3_result_error(ctx, "TO_NUMBER: invalid number", -1);
    if (*v > -9e15 && *v < 9e15 && *v == static_cast<double>(static_cast<long long>(*v)))
        sqlite3_result_int64(ctx, static_cast<long long>(*v));
    else
        sqlite3_result_double(ctx, *v);
}

void fnNvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

bool sameValue(sqlite3_value* a, sqlite3_value* b) {
    int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) return ta == tb;
    bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT, nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
    if (na && nb) return sqlite3_value_double(a) == sqlite3_value_double(b);
    return argView(a) == argView(b);
}

void fnDecode(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 3) return sqlite3_result_error(ctx, "DECODE: too few arguments", -1);
    for (int i = 1; i + 1 < argc; i += 2)
        if (sameValue(argv[0], argv[i])) return sqlite3_result_value(ctx, argv[i + 1]);
    if (argc % 2 == 0) return sqlite3_result_value(ctx, argv[argc - 1]);
    sqlite3_result_null(ctx);
}

// Upper case for ASCII and the Latin-1 letters (the agency's names).
void fnUpper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string s = argText(argv[0]);
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'a' && c <= 'z') s[i] = static_cast<char>(c - 32);
        else if (c == 0xC3 && i + 1 < s.size()) {
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0xA0 && d <= 0xBE && d != 0xB7) s[i + 1] = static_cast<char>(d - 0x20);
            ++i;
        }
    }
    resultText(ctx, s);
}

// The bounded forms of SQLite's replace, instr, trim/ltrim/rtrim with a character list, LIKE
// and GLOB (TextFunctions.h); NULL in, NULL out, as SQLite's own.
void fnReplace(sqlite3_context* ctx, int, sqlite3_value** argv) {
    for (int i = 0; i < 3; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string_view needle = argView(argv[1]);
    if (needle.empty() || needle[0] == '\0') return sqlite3_result_value(ctx, argv[0]);
    auto out = text::replaceAll(argView(argv[0]), needle, argView(argv[2]), longestValue(ctx));
    if (!out) return sqlite3_result_error_toobig(ctx);
    resultText(ctx, *out);
}

void fnInstr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int th = sqlite3_value_type(argv[0]), tn = sqlite3_value_type(argv[1]);
    if (th == SQLITE_NULL || tn == SQLITE_NULL) return sqlite3_result_null(ctx);
    const bool bytes = th == SQLITE_BLOB && tn == SQLITE_BLOB;
    auto view = [bytes](sqlite3_value* v) {
        if (!bytes) return argView(v);
        const void* b = sqlite3_value_blob(v);
        return std::string_view(static_cast<const char*>(b), b ? static_cast<std::size_t>(sqlite3_value_bytes(v)) : 0);
    };
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(text::instr(view(argv[0]), view(argv[1]), !bytes)));
}

template <bool Left, bool Right>
void fnTrim(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const auto out = text::trimCharacters(argView(argv[0]), argView(argv[1]), Left, Right);
    if (!out) return sqlite3_result_error(ctx, "trim: the character list is too long for a text this long", -1);
    resultText(ctx, *out);
}

// A pattern and a text that together fit the match work of one call; else the call fails.
bool matchFits(sqlite3_context* ctx, std::size_t pattern, std::size_t subject, const char* what) {
    sqlite3* db = sqlite3_context_db_handle(ctx);
    if (pattern > static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1))) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return false;
    }
    if (static_cast<std::uint64_t>(pattern + 1) * (subject + 1) <= text::kMatchWork) return true;
    sqlite3_result_error(ctx, (std::string(what) + ": the pattern is too long for a text this long").c_str(), -1);
    return false;
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string_view pattern = argView(argv[0]), subject = argView(argv[1]);
    std::optional<std::string_view> escape;
    if (argc == 3) {
        escape = argView(argv[2]);
        if (text::characterCount(*escape) != 1)
            return sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
    }
    if (!matchFits(ctx, pattern.size(), subject.size(), "LIKE")) return;
    const auto glob = text::likeAsGlob(pattern, escape);
    const std::string text(subject);
    sqlite3_result_int(ctx, glob && sqlite3_strglob(glob->c_str(), text.c_str()) == 0 ? 1 : 0);
}

void fnGlob(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const std::string pattern = argText(argv[0]), subject = argText(argv[1]);
    if (!matchFits(ctx, pattern.size(), subject.size(), "GLOB")) return;
    sqlite3_result_int(ctx, sqlite3_strglob(pattern.c_str(), subject.c_str()) == 0 ? 1 : 0);
}

// printf and format: SQLite's own, once the format's widths and precisions are known to be
// literal and together within the bound of a value (its own work grows with them).
void fnPrintf(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const auto widths = text::printfWidths(argView(argv[0]));
    if (!widths) return sqlite3_result_error(ctx, "printf: a width or precision must be written in the format", -1);
    if (*widths > longestValue(ctx)) return sqlite3_result_error_toobig(ctx);
    Database& db = databaseOf(ctx);
    sqlite3_stmt* st = DatabaseAccess::plainPrintf(db, argc);
    if (!st) return sqlite3_result_error(ctx, "printf: too many arguments", -1);
    for (int i = 0; i < argc; ++i) sqlite3_bind_value(st, i + 1, argv[i]);
    if (sqlite3_step(st) == SQLITE_ROW) sqlite3_result_value(ctx, sqlite3_column_value(st, 0));
    else sqlite3_result_error(ctx, sqlite3_errmsg(DatabaseAccess::plain(db)), -1);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
}

bool sequenceName(const std::string& name) {
    if (name.empty() || name.size() > 30 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '$' && c != '#') return false;
    return true;
}

void fnNextval(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Internal in;
    sqlite3* db = sqlite3_context_db_handle(ctx);
    std::string name = upperAscii(argText(argv[0]));
    if (!sequenceName(name)) return sqlite3_result_error(ctx, "NEXTVAL: not a sequence name", -1);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO STANDIN_SEQUENCES(NAME,VALUE) VALUES(?1,1) "
                       "ON CONFLICT(NAME) DO UPDATE SET VALUE=VALUE+1 RETURNING VALUE",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
        sqlite3_int64 v = sqlite3_column_int64(st, 0);
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_finalize(st);
        // A download number is the user's who drew it: written here, read by the triggers.
        if (name == kDownloadSequence) {
            const std::string& caller = DatabaseAccess::callerUser(databaseOf(ctx));
            OwnStatement issued(db, "INSERT OR REPLACE INTO STANDIN_ISSUED (NAME, VALUE, USR) VALUES (?1, ?2, ?3)",
                                {name, std::to_string(v), caller});
            if (!issued.done()) return sqlite3_result_error(ctx, "NEXTVAL: the number drawn could not be recorded", -1);
        }
        return sqlite3_result_int64(ctx, v);
    }
    std::string err = std::string("NEXTVAL: ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_result_error(ctx, err.c_str(), -1);
}

// standin_password_ok(user, text): 1 when the text is the password of `user`, who must be the
// user the request runs for; 0 for anyone else's.
void fnPasswordOk(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto& db = databaseOf(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_int(ctx, 0);
    const std::string user = upperAscii(argText(argv[0]));
    if (user.empty() || user != DatabaseAccess::callerUser(db)) return sqlite3_result_int(ctx, 0);
    const std::string password = argText(argv[1]);
    const std::string stored = db.storedHash(user);
    if (stored.empty()) return sqlite3_result_int(ctx, 0);
    PasswordMemo* memo = DatabaseAccess::callerMemo(db);
    std::optional<bool> ok = memo ? memo->verdict(stored, password) : std::nullopt;
    if (!ok) {
        // Only a session that knows no verdict yet (a sign-on ticket, a changed password).
        ok = verifyPassword(password, stored);
        if (memo) memo->remember(stored, password, *ok);
    }
    sqlite3_result_int(ctx, *ok ? 1 : 0);
}

// KEBOLOGIN.DATOLOGIN(user), the demo of the server's login function: the answer kept for `user`
// in STANDIN_DATOLOGIN, for the user the request runs for only; NULL for anyone else and for a
// user without an answer.
void fnDatologin(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto& db = databaseOf(ctx);
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string user = upperAscii(argText(argv[0]));
    if (user.empty() || user != DatabaseAccess::callerUser(db)) return sqlite3_result_null(ctx);
    OwnStatement st(sqlite3_context_db_handle(ctx), "SELECT RISPOSTA FROM STANDIN_DATOLOGIN WHERE UTENTE=?1",
                    {user});
    if (!st.row() || sqlite3_column_type(st.get(), 0) == SQLITE_NULL) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)),
                        sqlite3_column_bytes(st.get(), 0), SQLITE_TRANSIENT);
}

// standin_own(name): 1 when `name` is the user the request runs for (the triggers of Rights.h's
// own rows pass over the rows of anyone else).
void fnOwn(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::string& caller = DatabaseAccess::callerUser(databaseOf(ctx));
    const bool own = sqlite3_value_type(argv[0]) != SQLITE_NULL && !caller.empty() &&
                     upperAscii(argText(argv[0])) == caller;
    sqlite3_result_int(ctx, own ? 1 : 0);
}

// standin_refuse(text): fails the statement with `text` (the triggers' refusals that name a user).
void fnRefuse(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const std::string text = argText(argv[0]);
    sqlite3_result_error(ctx, text.empty() ? "the user may not change this" : text.c_str(), -1);
}

void fnAnomalia7(sqlite3_context* ctx, int, sqlite3_value** argv) {
    Internal in;
    sqlite3* db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT 1 FROM KEBOANOM WHERE TIPO_ANOM=7 AND COD_NAZIONALE=?1 AND FOGLIO=?2 "
                       "AND (PARTICELLA IS NULL OR PARTICELLA=?3) AND (SUB IS NULL OR SUB=?4) LIMIT 1",
                       -1, &st, nullptr);
    for (int i = 0; i < 4; ++i) sqlite3_bind_value(st, i + 1, argv[i]);
    int found = sqlite3_step(st) == SQLITE_ROW ? 1 : 0;
    sqlite3_finalize(st);
    sqlite3_result_int(ctx, found);
}

// Shapes of points are stored as the text "x y".
template <bool WantY>
void fnPoint(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    std::string s = argText(argv[0]);
    std::size_t sp = s.find(' ');
    if (sp == std::string::npos) return sqlite3_result_null(ctx);
    bool fits = true;
    auto v = finiteNumber(WantY ? s.substr(sp + 1) : s.substr(0, sp), fits);
    if (!fits) return sqlite3_result_error(ctx, "SDO_TOOLS: a coordinate of the point is too large", -1);
    if (!v) return sqlite3_result_null(ctx);
    sqlite3_result_double(ctx, *v);
}

// A registered function: it works only within the request's time, and an exception never
// leaves it into SQLite, it fails the statement.
template <void (*F)(sqlite3_context*, int, sqlite3_value**)>
void guarded(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (!inTime(ctx)) return;
    try {
        F(ctx, argc, argv);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, (std::string("the function failed: ") + e.what()).c_str(), -1);
    } catch (...) {
        sqlite3_result_error(ctx, "the function failed", -1);
    }
}

// Stops the request's statements past its deadline.
int onProgress(void* data) {
    auto* r = DatabaseAccess::running(*static_cast<Database*>(data));
    if (r && !r->forbidden.empty()) return 1;
    if (!r || std::chrono::steady_clock::now() < r->deadline) return 0;
    r->timedOut = true;
    return 1;
}

// Server procedure called after a unit save. The stand-in keeps its unit rows current by the
// schema's triggers, so the procedure only answers.
void fnAggiornaTerreni(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }

// The database file (and its journal files, when there) readable and writable by its owner
// only; SQLite gives new journal files the database file's mode.
bool privateFile(const std::string& path, std::string& error) {
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return true;  // no file of ours
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    if (!ok) {
        error = "cannot make " + path + " private: " + std::strerror(errno);
        return false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) ::chmod((path + suffix).c_str(), 0600);
    return true;
}

}  // namespace

Database::~Database() {
    for (sqlite3_stmt* st : printf_) sqlite3_finalize(st);
    if (plain_) sqlite3_close(plain_);
    if (db_) sqlite3_close(db_);
}

sqlite3_stmt* Database::plainPrintf(int args) {
    if (args < 1 || args > 127) return nullptr;
    if (!plain_) {
        if (sqlite3_open_v2(":memory:", &plain_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return nullptr;
        sqlite3_limit(plain_, SQLITE_LIMIT_LENGTH, kValueBytes);
    }
    if (printf_.size() < static_cast<std::size_t>(args) + 1) printf_.resize(static_cast<std::size_t>(args) + 1, nullptr);
    sqlite3_stmt*& st = printf_[static_cast<std::size_t>(args)];
    if (!st) {
        std::string sql = "SELECT printf(?1";
        for (int i = 2; i <= args; ++i) sql += ",?" + std::to_string(i);
        sql += ")";
        sqlite3_prepare_v2(plain_, sql.c_str(), -1, &st, nullptr);
    }
    return st;
}

bool Database::exec(const char* sql, std::string& error) {
    Internal in;
    // Begin, commit and rollback of a request are never stopped half-way.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (running_) deadline = std::exchange(running_->deadline, std::chrono::steady_clock::time_point::max());
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &msg);
    if (running_) running_->deadline = *deadline;
    if (rc != SQLITE_OK) {
        error = msg ? msg : "error";
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// The error of the statement `sql` (as the request sent it) that failed last.
std::string Database::errorOf(const std::string& sql) {
    if (running_ && running_->timedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", limits_.seconds);
        return std::string("SQL error: the request ran longer than ") + seconds +
               " s and was stopped\nStatement: " + maskCredentials(sql);
    }
    int ext = sqlite3_extended_errcode(db_);
    std::string msg = sqlite3_errmsg(db_);
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
        return "ORA-20001: the row is already present (" + msg + ")";
    if (ext == SQLITE_AUTH)
        msg = denied_.empty() ? "the statement reaches objects that requests may not use" : denied_;
    if (ext == SQLITE_TOOBIG)
        msg = "a text or blob of the statement would be longer than " + std::to_string(kValueBytes >> 20) + " MB";
    denied_.clear();
    return "SQL error: " + msg + "\nStatement: " + maskCredentials(sql);
}

bool Database::registerFunctions(std::string& error) {
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    const Fn fns[] = {
        {"sysdate", 0, guarded<fnSysdate>, false},
        {"to_date", 1, guarded<fnToDate>, true},
        {"to_date", 2, guarded<fnToDate>, true},
        {"standin_add_days", 2, guarded<fnAddDays>, true},
        {"to_char", 1, guarded<fnToChar>, true},
        {"to_char", 2, guarded<fnToChar>, true},
        {"to_number", 1, guarded<fnToNumber>, true},
        {"nvl", 2, guarded<fnNvl>, true},
        {"decode", -1, guarded<fnDecode>, true},
        {"upper", 1, guarded<fnUpper>, true},
        {"replace", 3, guarded<fnReplace>, true},
        {"instr", 2, guarded<fnInstr>, true},
        {"trim", 2, guarded<fnTrim<true, true>>, true},
        {"ltrim", 2, guarded<fnTrim<true, false>>, true},
        {"rtrim", 2, guarded<fnTrim<false, true>>, true},
        {"like", 2, guarded<fnLike>, true},
        {"like", 3, guarded<fnLike>, true},
        {"glob", 2, guarded<fnGlob>, true},
        {"printf", -1, guarded<fnPrintf>, true},
        {"format", -1, guarded<fnPrintf>, true},
        {"nextval", 1, guarded<fnNextval>, false},
        {"standin_password_ok", 2, guarded<fnPasswordOk>, false},
        {"standin_own", 1, guarded<fnOwn>, false},
        {"standin_refuse", 1, guarded<fnRefuse>, false},
        {"kebologin__datologin", 1, guarded<fnDatologin>, false},
        {"check_gis_data__anomalia7", 5, guarded<fnAnomalia7>, false},
        {"sdo_tools__get_point_x", 1, guarded<fnPoint<false>>, true},
        {"sdo_tools__get_point_y", 1, guarded<fnPoint<true>>, true},
        {"aggiorna_terreni", 6, guarded<fnAggiornaTerreni>, false},
    };
    for (const auto& f : fns) {
        int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db_, f.name, f.args, flags, this, f.fn, nullptr, nullptr, nullptr) != SQLITE_OK) {
            error = sqlite3_errmsg(db_);
            return false;
        }
    }
    return true;
}

bool Database::open(const std::string& path, bool demo, std::string& error) { return openAs(path, demo, false, error); }

bool Database::openReader(const std::string& path, std::string& error) { return openAs(path, false, true, error); }

bool Database::openAs(const std::string& path, bool demo, bool reader, std::string& error) {
    // Never for a reader: closing a descriptor of the file would drop the writer's locks on it.
    if (!reader && !privateFile(path, error)) return false;
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = db_ ? sqlite3_errmsg(db_) : "cannot open";
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // "x" is a name, never a text literal.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    // Often enough that no run of statement steps outlasts the request's time by much.
    sqlite3_progress_handler(db_, 100, onProgress, this);
    if (!exec("PRAGMA foreign_keys=ON; PRAGMA case_sensitive_like=ON; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA mmap_size=268435456;", error)) return false;
    if (!exec(reader ? "PRAGMA cache_size=-16384" : "PRAGMA cache_size=-65536", error)) return false;
    if (!registerFunctions(error)) return false;
    if (reader) {
        // Reads only, on the snapshot of its read transaction: whatever a statement tries, it writes nothing.
        if (!exec("PRAGMA query_only=1", error)) return false;
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kValueBytes);
        sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, 4 * kValueBytes);
        sqlite3_set_authorizer(db_, authorize, this);
        return true;
    }
    // A new file gets the schema (and, asked for, the demo rows).
    bool fresh = true;
    {
        Internal in;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE name='STANDIN_CONFIG'", -1, &st, nullptr);
        fresh = sqlite3_step(st) != SQLITE_ROW;
        sqlite3_finalize(st);
    }
    if (fresh && !exec(kSchemaSql, error)) return false;
    if (!exec(kUnitVersionsSql, error)) {
        std::string ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    if (!exec("CREATE TABLE IF NOT EXISTS STANDIN_REQUESTS (UTENTE TEXT NOT NULL COLLATE NOCASE, ID TEXT NOT NULL, "
              "STAMP TEXT NOT NULL, PRIMARY KEY (UTENTE, ID)); "
              "CREATE INDEX IF NOT EXISTS STANDIN_REQUESTS_STAMP ON STANDIN_REQUESTS (STAMP); "
              "CREATE TABLE IF NOT EXISTS STANDIN_ISSUED (NAME TEXT NOT NULL, VALUE INTEGER NOT NULL, USR TEXT, "
              "REGISTERED INTEGER, PRIMARY KEY (NAME, VALUE))",
              error))
        return false;
    // Whether the record of the parcels each download held stood before this open.
    bool parcelsRecorded = false;
    {
        Internal in;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE name='STANDIN_DOWNLOAD_PARCELS'", -1, &st, nullptr);
        parcelsRecorded = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
    }
    if (!exec(kReturnKeysSql, error)) {
        error = "the return tables cannot take their keys (rows stored twice before them?): " + error;
        return false;
    }
    if (demo && setting("DEMO_LOADED", "") != "1") {
        if (!exec(kDemoSql, error)) return false;
    }
    // The download numbers drawn before the server recorded to whom (the demo's among them): up to
    // the sequence's value when the record began, kept once.
    // Likewise the numbers drawn before the server recorded which parcels each download held
    // (STANDIN_DOWNLOAD_PARCELS): their rows are taken for any parcel, as before. Where that
    // record stood already and its mark is lost, when it began is not known: no number is taken
    // as drawn before it, so no download's rows reach a parcel the record does not give it.
    for (const char* mark : {"DOWNLOADS_UNRECORDED", "DOWNLOAD_PARCELS_UNRECORDED"}) {
        const bool begun = parcelsRecorded && std::string_view(mark) == "DOWNLOAD_PARCELS_UNRECORDED";
        if (!exec((std::string("INSERT OR IGNORE INTO STANDIN_CONFIG (NAME, VALUE) SELECT '") + mark + "', " +
                   (begun ? "0" : "IFNULL((SELECT VALUE FROM STANDIN_SEQUENCES WHERE NAME = 'PALM_SCARICHI_SEQ'), 0)"))
                      .c_str(),
                  error))
            return false;
    }
    // The rows that only their own user may change: this connection passes over anyone else's.
    for (const OwnRows& own : ownRows()) {
        const std::string sql = std::string("CREATE TEMP TRIGGER standin_own_") + own.table + " BEFORE " +
                                (own.change == Change::Delete ? "DELETE" : "UPDATE") + " ON main." + own.table +
                                " WHEN NOT standin_own(OLD." + own.column + ") BEGIN SELECT RAISE(IGNORE); END";
        if (!exec(sql.c_str(), error)) return false;
    }
    // Download numbers the server issued (STANDIN_ISSUED, written by NEXTVAL), to the caller when
    // `also` is " AND standin_own(USR)".
    auto recorded = [](const std::string& n, const char* also) {
        return "EXISTS (SELECT 1 FROM main.STANDIN_ISSUED WHERE NAME = '" + std::string(kDownloadSequence) +
               "' AND VALUE = " + n + also + ")";
    };
    auto held = [](const std::string& n, const char* also) {
        return "EXISTS (SELECT 1 FROM main.PALM_SCARICHI WHERE NUME_SCAR = " + n + also + ")";
    };
    constexpr const char* kOwnHolder = " AND standin_own(UTENTE_SCARICO)";
    constexpr const char* kOwnDrawer = " AND standin_own(USR)";
    // A number drawn before the server recorded what `mark` names (to whom: DOWNLOADS_UNRECORDED).
    auto drawnBefore = [](const std::string& n, const char* mark) {
        return "(typeof(" + n + ") = 'integer' AND " + n +
               " BETWEEN 1 AND IFNULL((SELECT CAST(VALUE AS INTEGER) FROM main.STANDIN_CONFIG "
               "WHERE NAME = '" + mark + "'), 0))";
    };
    auto unrecorded = [&](const std::string& n) { return drawnBefore(n, "DOWNLOADS_UNRECORDED"); };
    // The download `n` is the caller's: held by the caller, or issued to the caller and gone
    // since, or drawn before the server recorded to whom and not held.
    auto mine = [&](const std::string& n) {
        return "(" + held(n, kOwnHolder) + " OR (NOT " + held(n, "") + " AND (" + recorded(n, kOwnDrawer) + " OR (NOT " +
               recorded(n, "") + " AND " + unrecorded(n) + "))))";
    };
    // Whose the download `n` is, for a refusal: its holder, else the user its number was issued to.
    auto owner = [](const std::string& n) {
        return "IFNULL((SELECT UTENTE_SCARICO FROM main.PALM_SCARICHI WHERE NUME_SCAR = " + n +
               " LIMIT 1), (SELECT USR FROM main.STANDIN_ISSUED WHERE NAME = '" + std::string(kDownloadSequence) +
               "' AND VALUE = " + n + "))";
    };
    auto naming = [](const std::string& text, const std::string& who) {
        return "standin_refuse('the user may not change this: " + text + "' || IFNULL(' (' || " + who + " || ')', ''))";
    };
    // The download `n` is another user's: a parcel's row that names no download (a return of
    // before the downloads were kept) is nobody's.
    auto others = [&](const std::string& n) { return "(" + n + " IS NOT NULL AND NOT " + mine(n) + ")"; };
    // The downloads of the inspections of the parcel `parcel` (at the date `date`, or at any date
    // when it is Null): a survey row carries no download, so its parcel and date name the inspection.
    auto inspections = [](const std::string& parcel, const std::string& date) {
        std::string at = " WHERE ID_PART = " + parcel;
        if (!date.empty()) at += " AND (" + date + " IS NULL OR DATA_LAV = " + date + ")";
        return "SELECT NUME_SCAR FROM main.PALMR_ISPEZIONI" + at + " UNION ALL SELECT NUME_SCAR FROM main.PALMR_PART_DICH" +
               at;
    };
    // The download `n` holds or held the parcel `parcel` (STANDIN_DOWNLOAD_PARCELS), or was drawn
    // before the server recorded that (DOWNLOAD_PARCELS_UNRECORDED): a row of it names any parcel.
    auto heldParcel = [&](const std::string& n, const std::string& parcel) {
        return "(EXISTS (SELECT 1 FROM main.STANDIN_DOWNLOAD_PARCELS WHERE NUME_SCAR = " + n + " AND ID_PART = " +
               parcel + ") OR " + drawnBefore(n, "DOWNLOAD_PARCELS_UNRECORDED") + ")";
    };
    // The download `n` is held by another user, or was issued to another and is gone since.
    auto anothers = [&](const std::string& n) {
        return "((" + held(n, "") + " AND NOT " + held(n, kOwnHolder) + ") OR (NOT " + held(n, "") + " AND " +
               recorded(n, "") + " AND NOT " + recorded(n, kOwnDrawer) + "))";
    };
    // Rows naming a download: into a download of the caller's own, or into one issued to the caller
    // and gone since; a number drawn before the server recorded to whom is taken as before. An
    // inspection is of a parcel its download holds or held, and never takes the date of another
    // user's inspection of its parcel, whose survey rows it would then claim.
    for (const OwnRows& own : ownDownloadRows()) {
        const std::string n = std::string("NEW.") + own.column;
        const std::string sql =
            std::string("CREATE TEMP TRIGGER standin_own_download_") + own.table + " BEFORE INSERT ON main." +
            own.table + " BEGIN SELECT " + naming("the download is another user''s", owner(n)) + " WHERE " +
            anothers(n) + "; " +
            "SELECT RAISE(ABORT, 'the user may not change this: the server never issued the download') WHERE " + n +
            " IS NOT NULL AND NOT " + held(n, "") + " AND NOT " + recorded(n, "") + " AND NOT " + unrecorded(n) +
            "; SELECT " + naming("the date is another user''s inspection", owner("I.NUME_SCAR")) + " FROM (" +
            inspections("NEW.ID_PART", "NEW.DATA_LAV") + ") I WHERE NEW.DATA_LAV IS NOT NULL AND " + others("I.NUME_SCAR") +
            " LIMIT 1; SELECT RAISE(ABORT, 'the user may not change this: the download never held the parcel') WHERE " +
            n + " IS NOT NULL AND NOT " + heldParcel(n, "NEW.ID_PART") + "; END";
        if (!exec(sql.c_str(), error)) return false;
    }
    // Survey rows: into an inspection of their parcel (at their date, where they carry it) in a
    // download of the caller's own, and a dated row only where no other user's inspection of the
    // parcel has that date; a row naming no parcel belongs to no inspection.
    for (const SurveyRows& rows : surveyRows()) {
        const std::string parcel = std::string("NEW.") + rows.parcel;
        const std::string date = rows.date ? std::string("NEW.") + rows.date : std::string();
        const std::string at = inspections(parcel, date);
        const std::string ours = "EXISTS (SELECT 1 FROM (" + at + ") I WHERE " + mine("I.NUME_SCAR") + ")";
        const std::string theirs =
            date.empty() ? "NOT " + ours : "(" + date + " IS NOT NULL OR NOT " + ours + ")";
        const std::string sql =
            std::string("CREATE TEMP TRIGGER standin_survey_") + rows.table + " BEFORE INSERT ON main." + rows.table +
            " WHEN " + parcel + " IS NOT NULL BEGIN SELECT " +
            naming("the inspection is another user''s", owner("I.NUME_SCAR")) + " FROM (" + at + ") I WHERE (" +
            (date.empty() ? "NOT " + mine("I.NUME_SCAR") : others("I.NUME_SCAR")) + ") AND " + theirs + " LIMIT 1; " +
            "SELECT RAISE(ABORT, 'the user may not change this: the server holds no inspection of the "
            "parcel in a download of the user''s') WHERE NOT " + ours + "; END";
        if (!exec(sql.c_str(), error)) return false;
    }
    // A parcel's download mark never moves from or to another user's download: such a change is
    // passed over, and a row is never added marked with one, so no download's record takes a
    // parcel of another user's download.
    {
        const std::string sql =
            "CREATE TEMP TRIGGER standin_own_mark_KEBOPLAV BEFORE UPDATE OF NUME_SCAR_PALM ON main.KEBOPLAV WHEN "
            "NEW.NUME_SCAR_PALM IS NOT OLD.NUME_SCAR_PALM AND (" + anothers("OLD.NUME_SCAR_PALM") + " OR " +
            anothers("NEW.NUME_SCAR_PALM") + ") BEGIN SELECT RAISE(IGNORE); END; "
            "CREATE TEMP TRIGGER standin_own_mark_new_KEBOPLAV BEFORE INSERT ON main.KEBOPLAV WHEN " +
            anothers("NEW.NUME_SCAR_PALM") + " BEGIN SELECT " +
            naming("the download is another user''s", owner("NEW.NUME_SCAR_PALM")) + "; END";
        if (!exec(sql.c_str(), error)) return false;
    }
    // A download is registered in the name of the user who drew its number, once: the user's own
    // registration again (a second build in one window) is passed over, the rest of its batch goes on.
    {
        const IssuedRows& d = issuedDownloads();
        const std::string n = std::string("NEW.") + d.number;
        const std::string sql =
            std::string("CREATE TEMP TRIGGER standin_issued_") + d.table + " BEFORE INSERT ON main." + d.table +
            " BEGIN SELECT RAISE(ABORT, 'the user may not change this: a download is registered in the name of the "
            "user who makes it') WHERE NOT standin_own(NEW." + d.user + "); " +
            "SELECT RAISE(IGNORE) WHERE " + held(n, kOwnHolder) + "; " +
            "SELECT RAISE(ABORT, 'the user may not change this: the download number is taken') WHERE " + held(n, "") +
            "; SELECT RAISE(ABORT, 'the user may not change this: the server did not issue the download number to "
            "the user') WHERE NOT " + recorded(n, kOwnDrawer) + "; " +
            "SELECT RAISE(ABORT, 'the user may not change this: the download was cancelled') WHERE " +
            recorded(n, " AND REGISTERED = 1") + "; END";
        if (!exec(sql.c_str(), error)) return false;
        // The registration is recorded where it happens, so a cancelled download is never registered anew.
        const std::string mark = std::string("CREATE TEMP TRIGGER standin_registered_") + d.table +
                                 " AFTER INSERT ON main." + d.table + " BEGIN UPDATE STANDIN_ISSUED SET "
                                 "REGISTERED = 1 WHERE NAME = '" + std::string(kDownloadSequence) + "' AND VALUE = " +
                                 n + "; END";
        if (!exec(mark.c_str(), error)) return false;
    }
    for (const OwnRows& own : ownRows()) {
        if (own.change != Change::Delete) continue;
        std::vector<std::string> names;
        columnsOf(own.table, names);
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == own.column) ownDeleteColumns_.emplace_back(own.table, static_cast<int>(i));
    }
    versionColumns_.clear();
    for (const Versions& v : versions()) {
        std::vector<std::string> names;
        columnsOf(v.table, names);
        versionColumns_.emplace_back(&v, std::move(names));
    }
    sqlite3_preupdate_hook(db_, onPreupdate, this);
    // Every text, blob and row a statement builds is bounded, and so the work of each step.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kValueBytes);
    sqlite3_limit(db_, SQLITE_LIMIT_SQL_LENGTH, 4 * kValueBytes);
    sqlite3_set_authorizer(db_, authorize, this);
    return true;
}

std::string Database::setting(const std::string& name, const std::string& fallback) {
    Internal in;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT VALUE FROM STANDIN_CONFIG WHERE NAME=?1", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    std::string v = fallback;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return v;
}

std::string Database::storedHash(const std::string& user, bool ssoUsers) {
    if (user.empty()) return {};
    Internal in;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_,
                       ssoUsers ? "SELECT HASH FROM STANDIN_SSO_CREDENTIALS WHERE UTENTE=?1 COLLATE NOCASE"
                                : "SELECT HASH FROM STANDIN_CREDENTIALS WHERE UTENTE=?1 COLLATE NOCASE",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    std::string stored;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        stored = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return stored;
}

bool Database::checkCredentials(const std::string& user, const std::string& password) {
    const std::string stored = storedHash(user);
    return !stored.empty() && verifyPassword(password, stored);
}

void Database::setCaller(const std::string& user, PasswordMemo* memo) {
    callerUser_ = upperAscii(user);
    callerMemo_ = memo;
}

int Database::roleOf(const std::string& user) {
    if (user.empty()) return kNoRole;
    OwnStatement st(db_,
                    "SELECT MAX(R) FROM (SELECT CAST(RUOLO AS INTEGER) AS R FROM KEBOUTENTI WHERE UTENTE=?1 COLLATE NOCASE"
                    " AND RUOLO IS NOT NULL UNION ALL SELECT CAST(RUOLO AS INTEGER) FROM GISUSERS WHERE USR=?1 COLLATE NOCASE"
                    " AND RUOLO IS NOT NULL)",
                    {user});
    if (!st.row() || sqlite3_column_type(st.get(), 0) == SQLITE_NULL) return kNoRole;
    const sqlite3_int64 r = sqlite3_column_int64(st.get(), 0);
    return r < INT_MIN + 1 ? INT_MIN + 1 : r > INT_MAX ? INT_MAX : static_cast<int>(r);
}

bool Database::isSsoUser(const std::string& user) {
    Internal in;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT 1 FROM STANDIN_SSO_CREDENTIALS WHERE UTENTE=?1 COLLATE NOCASE", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return found;
}

bool Database::checkSsoCredentials(const std::string& user, const std::string& password) {
    const std::string stored = storedHash(user, true);
    return !stored.empty() && verifyPassword(password, stored);
}

bool Database::setPassword(const std::string& user, const std::string& password, std::string& error) {
    Internal in;
    std::string hash = hashPassword(password);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_,
                       "INSERT INTO STANDIN_CREDENTIALS(UTENTE,HASH) VALUES(?1,?2) "
                       "ON CONFLICT(UTENTE) DO UPDATE SET HASH=excluded.HASH",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, hash.c_str(), -1, SQLITE_TRANSIENT);
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok) error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return ok;
}

Outcome Database::runQuery(const std::string& sql, const Emit& emit, const std::vector<std::string>* given) {
    std::string translated = translateSql(sql);
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, translated.c_str(), static_cast<int>(translated.size()), &st, &tail) != SQLITE_OK)
        return {1, errorOf(sql)};
    if (!st) return {1, "SQL error: the statement is empty"};
    while (tail && *tail && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';')) ++tail;
    if ((tail && *tail) || !sqlite3_stmt_readonly(st)) {
        sqlite3_finalize(st);
        return {1, "SQL error: only one SELECT is allowed here\nStatement: " + maskCredentials(sql)};
    }
    int n = sqlite3_column_count(st);
    std::vector<std::string> names;
    if (given && given->size() == static_cast<std::size_t>(n)) names = *given;
    else
        for (int i = 0; i < n; ++i) names.emplace_back(sqlite3_column_name(st, i));
    // Frames only; the server adds the mark, the result and the end.
    std::string chunk;
    chunk.reserve(1 << 18);
    remote::wire::Writer out;
    bool sent = true;
    std::string over;  // the limit the reply passed
    auto flush = [&]() {
        if (chunk.empty() || !sent) return;
        if (running_ && (running_->bytes += chunk.size()) > limits_.bytes) {
            over = "the reply would be larger than " + std::to_string(limits_.bytes >> 20) + " MB";
            return;
        }
        out.buffer().clear();
        out.frame("rows", chunk);
        sent = emit(out.buffer());
        chunk.clear();
    };
    out.buffer().clear();
    out.frame("columns", remote::wire::joinNames(names));
    sent = emit(out.buffer());
    int rc = SQLITE_DONE;
    while (sent && over.empty() && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (running_ && ++running_->rows > limits_.rows) {
            over = "the reply would hold more than " + std::to_string(limits_.rows) + " rows";
            break;
        }
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                remote::wire::appendNull(chunk);
                break;
            case SQLITE_INTEGER:
                remote::wire::appendInteger(chunk, sqlite3_column_int64(st, i));
                break;
            case SQLITE_FLOAT:
                if (!std::isfinite(sqlite3_column_double(st, i))) over = "a number of the reply is too large";
                remote::wire::appendReal(chunk, sqlite3_column_double(st, i));
                break;
            default: {
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                remote::wire::appendText(chunk, std::string_view(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
            }
            }
        }
        remote::wire::endRow(chunk);
        if (chunk.size() >= (1u << 18)) flush();
    }
    if (over.empty() && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        Outcome o{1, errorOf(sql)};
        sqlite3_finalize(st);
        return o;
    }
    sqlite3_finalize(st);
    if (over.empty()) flush();
    if (!over.empty()) return {1, "SQL error: " + over + "\nStatement: " + maskCredentials(sql)};
    if (!sent) return {1, "the reply could not be sent"};
    return {};
}

Outcome Database::read(const std::vector<std::string>& requests, std::string& reply) {
    reply.clear();
    return read(requests, [&reply](std::string_view frames) {
        reply.append(frames);
        return true;
    });
}

Outcome Database::select(const std::string& sql, std::string& reply) {
    reply.clear();
    return select(sql, [&reply](std::string_view frames) {
        reply.append(frames);
        return true;
    });
}

Outcome Database::read(const std::vector<std::string>& requests, const Emit& emit) {
    Request request(*this);
    std::string error;
    if (!exec("BEGIN", error)) return {1, "SQL error: " + error};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        remote::ReadRequest r;
        if (!remote::parseReadRequest(requests[i], r, error)) {
            exec("ROLLBACK", error);
            return {1, "Read " + std::to_string(i + 1) + " refused: " + error};
        }
        std::string sql = "SELECT " + r.fields + " FROM " + r.table;
        if (r.condition.find_first_not_of(' ') != std::string::npos) sql += " WHERE " + r.condition;
        if (!r.orderField.empty()) sql += " ORDER BY " + r.orderField;
        // The columns carry the requested field names as written.
        std::vector<std::string> fields = splitFieldList(r.fields);
        Outcome o = runQuery(sql, emit, &fields);
        if (o.code != 0) {
            exec("ROLLBACK", error);
            o.error = "Read " + std::to_string(i + 1) + " (" + maskCredentials(requests[i]) + ") failed: " + o.error;
            return o;
        }
    }
    if (!exec("COMMIT", error)) {
        exec("ROLLBACK", error);
        return {1, "SQL error: " + error};
    }
    return {};
}

bool Database::beginBatch(std::string& error) {
    if (!exec("BEGIN IMMEDIATE", error)) return false;
    const std::time_t now = wallNow();
    const std::string clock = "INSERT INTO STANDIN_BATCH VALUES ('" + stampOf(now) + "', '" + stampOf(now - 1) + "')";
    if (exec(clock.c_str(), error)) {
        if (running_) running_->clock = stampOf(now);
        return true;
    }
    std::string ignored;
    exec("ROLLBACK", ignored);
    return false;
}

bool Database::commitBatch(std::string& error) {
    const std::string user = std::exchange(requestUser_, {}), id = std::exchange(requestId_, {});
    if (!id.empty()) {
        // The id goes with the batch's own commit: the batch is applied exactly when it is held.
        const std::time_t now = std::time(nullptr);
        OwnStatement keep(db_, "INSERT INTO STANDIN_REQUESTS (UTENTE, ID, STAMP) VALUES (?1, ?2, ?3)",
                          {user, id, stampOf(now)});
        if (sqlite3_step(keep.get()) != SQLITE_DONE) {
            error = std::string("the request id cannot be kept: ") + sqlite3_errmsg(db_);
            return false;
        }
        OwnStatement old(db_, "DELETE FROM STANDIN_REQUESTS WHERE STAMP < ?1", {stampOf(now - kRequestIdDays * 86400)});
        sqlite3_step(old.get());
    }
    return exec("INSERT OR IGNORE INTO STANDIN_MOTHER_GONE SELECT ID_TRASF, PKID_UIU FROM STANDIN_BATCH_MOTHERS_GONE",
                error) &&
           exec("DELETE FROM STANDIN_BATCH", error) && exec("DELETE FROM STANDIN_BATCH_UIU", error) &&
           exec("DELETE FROM STANDIN_BATCH_CLOSED", error) && exec("COMMIT", error);
}

void Database::underRequest(const std::string& user, const std::string& id) {
    requestUser_ = user;
    requestId_ = id;
}

bool Database::applied(const std::string& user, const std::string& id) {
    return OwnStatement(db_, "SELECT 1 FROM STANDIN_REQUESTS WHERE UTENTE = ?1 AND ID = ?2", {user, id}).row();
}

Outcome Database::select(const std::string& sql, const Emit& emit) {
    Request request(*this);
    std::string error;
    if (!exec("BEGIN", error)) return {1, "SQL error: " + error};
    Outcome o = runQuery(sql, emit);
    exec(o.code == 0 ? "COMMIT" : "ROLLBACK", error);
    return o;
}

Outcome Database::execute(const std::string& text, int failAt) {
    std::vector<std::string> statements = splitBatch(text);
    if (statements.empty()) return {1, "SQL error: the batch holds no statement"};
    Request request(*this);
    request.role = roleOf(callerUser_);
    std::string error;
    if (!beginBatch(error)) return {1, "SQL error: " + error};
    for (std::size_t i = 0; i < statements.size(); ++i) {
        std::string translated = translateSql(statements[i]);
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        written_.clear();
        int rc = sqlite3_prepare_v2(db_, translated.c_str(), static_cast<int>(translated.size()), &st, &tail);
        while (rc == SQLITE_OK && tail && *tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
        if (rc == SQLITE_OK && tail && *tail) {
            sqlite3_finalize(st);
            exec("ROLLBACK", error);
            return {1, "SQL error: statement " + std::to_string(i + 1) + " holds more than one statement"};
        }
        std::optional<std::string> refused;
        if (rc == SQLITE_OK && st) refused = conflictRefusal(translated);
        if (rc == SQLITE_OK && st && !refused) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
            if (!request.forbidden.empty()) refused = request.forbidden;
        }
        if (refused) rc = SQLITE_AUTH;
        if (rc == SQLITE_OK && static_cast<int>(i) + 1 == failAt) rc = SQLITE_ERROR;  // the injected failure
        if (rc != SQLITE_OK) {
            std::string msg = refused ? "SQL error: the user may not change this: " + *refused + "\nStatement: " +
                                            maskCredentials(statements[i])
                              : static_cast<int>(i) + 1 == failAt ? "injected failure"
                                                                  : errorOf(statements[i]);
            sqlite3_finalize(st);
            exec("ROLLBACK", error);
            return {1, "Statement " + std::to_string(i + 1) + " of " + std::to_string(statements.size()) +
                           " failed, nothing was applied: " + msg};
        }
        sqlite3_finalize(st);
    }
    if (!commitBatch(error)) {
        exec("ROLLBACK", error);
        return {1, "SQL error: " + error};
    }
    return {};
}

std::optional<std::string> Database::conflictRefusal(const std::string& translated) {
    if (!replacesOnConflict(translated)) return std::nullopt;
    for (const std::string& table : written_)
        if (auto why = replaceRefusal(running_ ? running_->role : kNoRole, table)) return why;
    return std::nullopt;
}

bool Database::columnsOf(const std::string& table, std::vector<std::string>& names) {
    Internal in;
    names.clear();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info(?1)", -1, &st, nullptr) != SQLITE_OK) return false;
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) names.push_back(upperAscii(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    return !names.empty();
}

Outcome Database::write(const std::vector<Write>& writes) {
    Request request(*this);
    request.role = roleOf(callerUser_);
    std::string error;
    if (!beginBatch(error)) return {1, "SQL error: " + error};
    std::map<std::string, std::vector<std::string>> columnCache;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Write& w = writes[i];
        auto fail = [&](const std::string& msg) -> Outcome {
            exec("ROLLBACK", error);
            return {1, "Write " + std::to_string(i + 1) + " of " + std::to_string(writes.size()) + " on " + w.table +
                           " failed, nothing was applied: " + msg};
        };
        // What the caller's role may change is the authorizer's to say, as for SQL execute.
        if (!remote::isPlainName(w.table) || ownTable(w.table.c_str())) return fail("not a table of the server");
        auto& cols = columnCache[upperAscii(w.table)];
        if (cols.empty() && !columnsOf(w.table, cols)) return fail("no such table");
        for (const auto& [name, value] : w.attributes) {
            bool known = false;
            for (const auto& c : cols) known = known || c == upperAscii(name);
            if (!known) return fail("the table has no field " + name);
        }
        std::string sql;
        if (w.operation == "I") {
            sql = "INSERT INTO " + w.table + " (";
            std::string values;
            for (std::size_t k = 0; k < w.attributes.size(); ++k) {
                sql += (k ? "," : "") + w.attributes[k].first;
                values += (k ? ",?" : "?");
            }
            if (w.attributes.empty()) return fail("the attribute list is empty");
            sql += ") VALUES (" + values + ")";
        } else if (w.operation == "U") {
            if (w.attributes.empty()) return fail("the attribute list is empty");
            if (w.where.find_first_not_of(' ') == std::string::npos) return fail("an update needs a condition");
            sql = "UPDATE " + w.table + " SET ";
            for (std::size_t k = 0; k < w.attributes.size(); ++k) sql += (k ? "," : "") + w.attributes[k].first + "=?";
            sql += " WHERE " + translateSql(w.where);
        } else {
            return fail("unknown operation " + w.operation);
        }
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail);
        while (rc == SQLITE_OK && tail && *tail && std::isspace(static_cast<unsigned char>(*tail))) ++tail;
        if (rc == SQLITE_OK && tail && *tail) {
            sqlite3_finalize(st);
            return fail("the condition holds more than one statement");
        }
        if (rc == SQLITE_OK) {
            for (std::size_t k = 0; k < w.attributes.size(); ++k) {
                const std::string& v = w.attributes[k].second;
                if (v.empty()) sqlite3_bind_null(st, static_cast<int>(k + 1));
                else sqlite3_bind_text(st, static_cast<int>(k + 1), v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
            rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (!request.forbidden.empty()) {
            sqlite3_finalize(st);
            return fail("SQL error: the user may not change this: " + request.forbidden);
        }
        if (rc != SQLITE_OK) {
            std::string msg = errorOf(sql);
            sqlite3_finalize(st);
            return fail(msg);
        }
        sqlite3_finalize(st);
    }
    if (!commitBatch(error)) {
        exec("ROLLBACK", error);
        return {1, "SQL error: " + error};
    }
    return {};
}

bool Database::isUnitDocument(const std::string& province, const std::string& document) {
    return OwnStatement(db_,
                        "SELECT 1 FROM KEBOUIU_IMM I JOIN KEBOUIU U ON U.PKID_UIU = I.PKID_UIU "
                        "JOIN KEBOCOMU C ON C.COD_NAZIONALE = U.COD_NAZIONALE "
                        "WHERE I.NOMEFILE = ?2 COLLATE NOCASE AND printf('%03d', C.ISTATP) = ?1 LIMIT 1",
                        {province, document})
        .row();
}

std::string Database::checkTransformation(std::int64_t id) {
    Internal in;
    sqlite3_stmt* st = nullptr;
    const char* sql =
        "SELECT "
        " CASE WHEN EXISTS (SELECT 1 FROM KEBOUIU U WHERE U.COD_NAZIONALE=F.COD_NAZIONALE AND U.FOGLIO=F.FOGLIO"
        "   AND U.PARTICELLA=F.PART_MADRE AND U.SUB=F.SUB_MADRE AND U.UNIMM=CAST(F.UNIMM_MADRE AS INTEGER)"
        "   AND U.DATA_FINE_VAL='99991231000000')"
        "  AND NOT EXISTS (SELECT 1 FROM STANDIN_MOTHER_GONE G JOIN KEBOUIU M ON M.PKID_UIU=G.PKID_UIU"
        "   WHERE G.ID_TRASF=F.ID_TRASF AND M.COD_NAZIONALE=F.COD_NAZIONALE AND M.FOGLIO=F.FOGLIO"
        "   AND M.PARTICELLA=F.PART_MADRE AND M.SUB=F.SUB_MADRE AND M.UNIMM=CAST(F.UNIMM_MADRE AS INTEGER)) THEN 1"
        "  WHEN F.PART_FIGLIA IS NOT NULL AND NOT EXISTS (SELECT 1 FROM KEBOUIU U WHERE U.COD_NAZIONALE=F.COD_NAZIONALE"
        "   AND U.FOGLIO=F.FOGLIO AND U.PARTICELLA=F.PART_FIGLIA AND U.SUB=F.SUB_FIGLIA"
        "   AND U.UNIMM=CAST(F.UNIMM_FIGLIA AS INTEGER) AND U.DATA_FINE_VAL='99991231000000') THEN 2"
        "  ELSE 0 END FROM KEBOFRAZUI F WHERE F.ID_TRASF=?1";
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) return "-1\r\n";
    sqlite3_bind_int64(st, 1, id);
    int worst = -1;
    bool any = false;
    while (sqlite3_step(st) == SQLITE_ROW) {
        any = true;
        worst = std::max(worst, sqlite3_column_int(st, 0));
    }
    sqlite3_finalize(st);
    if (!any) return "-1\r\n";
    if (worst == 0) {
        sqlite3_prepare_v2(db_, "UPDATE KEBOFRAZUI SET FLAG_LAVO='1' WHERE ID_TRASF=?1", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, id);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    return std::to_string(worst) + "\r\n";
}

}  // namespace standin
