#include "exchange/handheld/HandheldDb.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <sqlite3.h>

#include "exchange/handheld/DiskErrors.h"
#include "exchange/handheld/LiteralInsert.h"
#include "handheld/package/CardJournal.h"
#include "handheld/package/HandheldSql.h"
#include "platform/core/AsciiCase.h"
#include "platform/core/Utf8.h"
#include "platform/localdb/LocalDb.h"

namespace {

// A value as an error text quotes it: its first characters on one line, and its length when it
// is cut (a note of megabytes would make a box nobody can read).
std::string quoted(const core::Variant& v) {
    constexpr std::size_t kShown = 40;
    const std::string text = v.isNull() ? std::string() : v.toString();
    std::string shown = core::utf8::left(text, kShown);
    for (char& c : shown)
        if (c == '\r' || c == '\n') c = ' ';
    const std::size_t length = core::utf8::length(text);
    if (length <= kShown) return "\"" + shown + "\"";
    return "\"" + shown + "...\" (" + std::to_string(length) + " caratteri)";
}

struct Entry {
    sqlite3* db = nullptr;
    std::string error;
    // The station's mark (CardJournal::MarkStatement) is still to be committed; it goes into the
    // first transaction that writes, so that a file's mark and rows take one commit, and it is
    // written again when that transaction rolls back.
    bool unmarked = false;
    bool markInTransaction = false;
    // The prepared inserts of the row statements met so far, by table and number of values.
    std::vector<std::pair<std::string, sqlite3_stmt*>> inserts;
    LiteralInsert::Row row;

    // The prepared insert of `row`'s table and number of values; null when SQLite refuses it
    // (the statement then runs as it stands and fails with its own error).
    sqlite3_stmt* insertFor(const LiteralInsert::Row& r) {
        std::string key(r.table);
        key += '/';
        key += std::to_string(r.count);
        for (const auto& [k, st] : inserts)
            if (k == key) return st;
        std::string sql = "INSERT INTO " + std::string(r.table) + " VALUES (";
        for (std::size_t i = 0; i < r.count; ++i) sql += i ? ",?" : "?";
        sql += ")";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return nullptr;
        }
        inserts.emplace_back(std::move(key), st);
        return st;
    }
    // Runs the row through its prepared insert; false when there is none.
    bool insert(std::int32_t& code) {
        sqlite3_stmt* st = insertFor(row);
        if (!st) return false;
        for (std::size_t i = 0; i < row.count; ++i) {
            const LiteralInsert::Value& v = row.values[i];
            const int at = static_cast<int>(i + 1);
            switch (v.kind) {
            case LiteralInsert::Value::Null: sqlite3_bind_null(st, at); break;
            case LiteralInsert::Value::Integer: sqlite3_bind_int64(st, at, v.integer); break;
            case LiteralInsert::Value::Real: sqlite3_bind_double(st, at, v.real); break;
            case LiteralInsert::Value::Text: {
                const std::string_view t = v.text();
                sqlite3_bind_text(st, at, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
                break;
            }
            }
        }
        const int rc = sqlite3_step(st);
        code = rc == SQLITE_DONE ? 0 : rc;
        if (code == 0) error.clear();
        else error = DiskErrors::SqliteText(db, rc, sqlite3_errmsg(db));
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return true;
    }
    void finalizeInserts() {
        for (auto& [key, st] : inserts) sqlite3_finalize(st);
        inserts.clear();
    }
};

void onRollback(void* entry) { static_cast<Entry*>(entry)->markInTransaction = false; }

// After a statement: a transaction that held the mark and is over committed it, unless it rolled
// back (onRollback).
void settleMark(Entry& e) {
    if (e.markInTransaction && sqlite3_get_autocommit(e.db) != 0) {
        e.markInTransaction = false;
        e.unmarked = false;
    }
}

// Whether the statement opens a transaction.
bool begins(std::string_view statement) {
    const std::size_t at = statement.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos) return false;
    const std::string_view head = statement.substr(at, 5);
    return head.size() == 5 && core::asciiUpper(std::string(head)) == "BEGIN";
}

// Writes the mark the entry still lacks: inside the transaction that is open, else alone. False
// with the entry's error and `code` when it cannot.
bool writeMark(Entry& e, std::int32_t& code) {
    if (!e.unmarked || e.markInTransaction) return true;
    const bool inside = sqlite3_get_autocommit(e.db) == 0;
    HandheldSql::Statement st(e.db, CardJournal::MarkStatement());
    st.run();
    if (st.code() != 0) {
        e.error = DiskErrors::SqliteText(e.db, st.code(), st.error());
        code = st.code();
        return false;
    }
    if (inside)
        e.markInTransaction = true;
    else
        e.unmarked = false;
    return true;
}

// Whether the database holds nothing yet: a file just made, or one a build killed before its
// first commit left behind.
bool emptyDatabase(sqlite3* db) {
    const auto tables = HandheldSql::Count(db, "SELECT COUNT(*) FROM sqlite_master");
    const auto id = HandheldSql::Count(db, "PRAGMA application_id");
    return tables.ok() && id.ok() && tables.value == 0 && id.value == 0;
}

std::mutex g_lock;
std::map<std::int32_t, Entry> g_handles;
std::int32_t g_next = 1;
std::string g_openError;  // why the last sqll_createdb gave 0

Entry* find(std::int32_t handle) {
    auto it = g_handles.find(handle);
    return it == g_handles.end() ? nullptr : &it->second;
}

}  // namespace

std::int32_t sqll_createdb(const std::filesystem::path& path) {
    std::string error;
    sqlite3* db = HandheldSql::Open(path, HandheldSql::OpenMode::Create, &error);
    // A database the station creates carries its mark (CardJournal.h), written with its rows.
    const bool unmarked = db && emptyDatabase(db);
    std::lock_guard lock(g_lock);
    g_openError = error;
    if (!db) return 0;
    const std::int32_t h = g_next++;
    Entry& e = g_handles[h];
    e.db = db;
    e.unmarked = unmarked;
    sqlite3_rollback_hook(db, onRollback, &e);
    return h;
}

std::int32_t sqll_execute(std::int32_t handle, std::string_view statement) {
    std::lock_guard lock(g_lock);
    Entry* e = find(handle);
    if (!e) return SQLITE_MISUSE;
    std::int32_t code = 0;
    // The mark goes before the first write: into the transaction a BEGIN opens, once it is open.
    const bool opening = sqlite3_get_autocommit(e->db) != 0 && begins(statement);
    if (!opening && !writeMark(*e, code)) return code;
    // A row statement runs through the prepared insert of its table, its values bound.
    if (LiteralInsert::Read(statement, e->row) && e->insert(code)) {
        settleMark(*e);
        return code;
    }
    HandheldSql::Statement st(e->db, statement);
    st.run();
    code = st.code();
    e->error = DiskErrors::SqliteText(e->db, code, st.error());
    settleMark(*e);
    if (opening && code == 0 && sqlite3_get_autocommit(e->db) == 0 && !writeMark(*e, code)) return code;
    return code;
}

std::int32_t sqll_fill_mdbtable(std::int32_t handle, std::string_view select, std::string_view table,
                                const std::filesystem::path& mdbPath) {
    std::lock_guard lock(g_lock);
    Entry* e = find(handle);
    if (!e) return -1;
    e->error.clear();
    HandheldSql::Statement st(e->db, select);
    if (!st.ok()) {
        e->error = st.error();
        return -1;
    }
    std::int32_t rows = 0;
    localdb::Database mdb;
    bool inTrans = false;
    try {
        mdb = localdb::Database::open(mdbPath);
        const localdb::TableDef def = mdb.tableDefs().item(table);
        // Result column -> table column, by name without case; empty for columns the table lacks.
        std::vector<std::string> target;
        for (int i = 0; i < st.columnCount(); ++i) {
            const localdb::Field* f = def.field(st.columnName(i));
            target.push_back(f ? f->name : std::string());
        }
        mdb.beginTrans();
        inTrans = true;
        localdb::Recordset rs = mdb.openRecordset(def.name, localdb::RecordsetType::Table);
        while (st.next()) {
            rs.addNew();
            for (std::size_t i = 0; i < target.size(); ++i) {
                if (target[i].empty()) continue;
                const core::Variant v = st.value(static_cast<int>(i));
                try {
                    rs.setField(target[i], v);
                } catch (const std::exception& ex) {
                    // Names the field and the row's first column (the parcel of a survey row).
                    throw std::runtime_error(std::string(ex.what()) + " [" + target[i] + " = " + quoted(v) + ", " +
                                             st.columnName(0) + " = " + quoted(st.value(0)) + "]");
                }
            }
            rs.update();
            ++rows;
        }
        if (!st.ok()) throw std::runtime_error(st.error());
        rs.close();
        mdb.commitTrans();
        inTrans = false;
        mdb.close();
    } catch (const std::exception& ex) {
        if (inTrans) {
            try {
                mdb.rollback();
            } catch (...) {
            }
        }
        e->error = ex.what();
        rows = -1;
    }
    return rows;
}

std::int32_t sqll_closeDb(std::int32_t handle) {
    std::lock_guard lock(g_lock);
    auto it = g_handles.find(handle);
    if (it == g_handles.end()) return SQLITE_MISUSE;
    it->second.finalizeInserts();
    // A database closed before anything was written still carries the mark.
    std::int32_t code = 0;
    if (sqlite3_get_autocommit(it->second.db) != 0) writeMark(it->second, code);
    const int rc = sqlite3_close(it->second.db);
    g_handles.erase(it);
    return rc;
}

std::string sqll_lastError(std::int32_t handle) {
    std::lock_guard lock(g_lock);
    if (handle == 0) return g_openError;
    Entry* e = find(handle);
    return e ? e->error : std::string("no such database handle");
}
