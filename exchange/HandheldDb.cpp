/*
 * Keeps SQLite connections behind integer handles, so that callers can run statements, copy a
 * select's rows into a localdb table and read back the last error without seeing a sqlite3
 * pointer. One mutex guards the handle table and stays held while a statement or a fill runs, so
 * those calls take turns even on different databases. A failure text belongs to its handle and
 * lasts until the next execute or fill clears it. The password functions at the end are
 * independent of the handles.
 */
#include "exchange/HandheldDb.h"

#include <map>
#include <mutex>
#include <vector>

#include <sqlite3.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include "platform/core/NumberText.h"
#include "platform/localdb/LocalDb.h"

namespace {

struct Entry {
    sqlite3* db = nullptr;
    std::string error;
};

std::mutex g_lock;
std::map<std::int32_t, Entry> g_handles;
// Starts at 1 because sqll_createdb returns 0 for failure. Numbers are not reused after a close,
// so a stale handle is reported as unknown instead of reaching a newer database.
std::int32_t g_next = 1;

// The caller must hold g_lock, and the pointer is good only until the entry is erased.
Entry* find(std::int32_t handle) {
    auto it = g_handles.find(handle);
    return it == g_handles.end() ? nullptr : &it->second;
}

core::Variant columnValue(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return core::Variant(static_cast<long long>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return core::Variant(sqlite3_column_double(st, i));
    case SQLITE_NULL: return core::Variant::null();
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        // Text and blobs both arrive here. The byte count is asked for after the text pointer, so
        // it measures that same representation, and zero bytes inside the value are kept.
        return core::Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
    }
    }
}

}  // namespace

std::int32_t sqll_createdb(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A file that is not a database fails at its first read, not at the open.
    if (rc == SQLITE_OK && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
        // The lock is needed only from here, since no other thread can know the connection before
        // it is registered.
        std::lock_guard lock(g_lock);
        const std::int32_t h = g_next++;
        g_handles[h].db = db;
        return h;
    }
    // SQLite usually hands out a connection even when the open fails, so it must be closed here
    // too; closing a null one does nothing.
    sqlite3_close(db);
    return 0;
}

std::int32_t sqll_execute(std::int32_t handle, std::string_view statement) {
    std::lock_guard lock(g_lock);
    Entry* e = find(handle);
    if (!e) return SQLITE_MISUSE;
    e->error.clear();
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // Compiles the first statement only and leaves tail pointing just behind it.
    int rc = sqlite3_prepare_v2(e->db, statement.data(), static_cast<int>(statement.size()), &st, &tail);
    bool extra = false;
    if (rc == SQLITE_OK && tail) {
        // One statement per call: a second one would not run, so the call must not report success.
        std::string_view rest(tail, static_cast<std::size_t>(statement.data() + statement.size() - tail));
        // For "DELETE FROM T; " the rest is one blank and the call goes on; for "DELETE FROM T;
        // DELETE FROM U" the rest holds text and the call is refused before the first statement
        // runs.
        extra = rest.find_first_not_of(" \t\r\n;") != std::string_view::npos;
    }
    if (extra) {
        sqlite3_finalize(st);
        e->error = "only one statement is accepted per call";
        return SQLITE_MISUSE;
    }
    // Blank text compiles to no statement at all and counts as success.
    if (rc == SQLITE_OK && st) {
        // Rows are stepped over and dropped, so a select runs to its end but returns no data here.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    // Read before the finalize, while the connection still describes the failed step.
    if (rc != SQLITE_OK) e->error = sqlite3_errmsg(e->db);
    sqlite3_finalize(st);
    return rc;
}

std::int32_t sqll_fill_mdbtable(std::int32_t handle, std::string_view select, std::string_view table,
                                const std::filesystem::path& mdbPath) {
    std::lock_guard lock(g_lock);
    Entry* e = find(handle);
    if (!e) return -1;
    e->error.clear();
    sqlite3_stmt* st = nullptr;
    // Blank text compiles without an error but gives no statement, hence the second test.
    if (sqlite3_prepare_v2(e->db, select.data(), static_cast<int>(select.size()), &st, nullptr) != SQLITE_OK || !st) {
        e->error = sqlite3_errmsg(e->db);
        sqlite3_finalize(st);
        return -1;
    }
    std::int32_t rows = 0;
    localdb::Database mdb;
    bool inTrans = false;
    try {
        mdb = localdb::Database::open(mdbPath);
        const localdb::TableDef def = mdb.tableDefs().item(table);
        // Result column -> table column, by name without case; -1 for columns the table lacks.
        std::vector<std::string> target;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const localdb::Field* f = def.field(sqlite3_column_name(st, i));
            // An empty name marks a result column that the table lacks; the row loop skips it.
            target.push_back(f ? f->name : std::string());
        }
        mdb.beginTrans();
        inTrans = true;
        localdb::Recordset rs = mdb.openRecordset(def.name, localdb::RecordsetType::Table);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            rs.addNew();
            for (std::size_t i = 0; i < target.size(); ++i)
                if (!target[i].empty()) rs.setField(target[i], columnValue(st, static_cast<int>(i)));
            rs.update();
            ++rows;
        }
        // The loop also ends on a read error. Throwing sends that case to the rollback, so half a
        // result is not committed.
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(e->db));
        rs.close();
        mdb.commitTrans();
        inTrans = false;
        mdb.close();
    } catch (const std::exception& ex) {
        if (inTrans) {
            try {
                // A failing rollback is swallowed so that the first error's text is the one kept.
                mdb.rollback();
            } catch (...) {
            }
        }
        e->error = ex.what();
        // Replaces the count of rows added before the failure, which the rollback was meant to
        // undo.
        rows = -1;
    }
    sqlite3_finalize(st);
    return rows;
}

std::int32_t sqll_closeDb(std::int32_t handle) {
    std::lock_guard lock(g_lock);
    auto it = g_handles.find(handle);
    if (it == g_handles.end()) return SQLITE_MISUSE;
    const int rc = sqlite3_close(it->second.db);
    g_handles.erase(it);
    return rc;
}

std::string sqll_lastError(std::int32_t handle) {
    std::lock_guard lock(g_lock);
    Entry* e = find(handle);
    return e ? e->error : std::string("no such database handle");
}

namespace HandheldDb {

namespace {
constexpr int kIterations = 20000;
}

// The result joins a "P1" tag, the iteration count, the Base64 salt and the Base64 key with "$".
// Salt and count travel along because checking a password means deriving the key again with the
// same two values. The key is 32 bytes, so its Base64 part has 44 characters.
std::string MakeStoredPassword(std::string_view password, std::string_view salt, int iterations) {
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, QByteArray(password.data(), static_cast<qsizetype>(password.size())),
        QByteArray(salt.data(), static_cast<qsizetype>(salt.size())), iterations, 32);
    return "P1$" + core::formatNumber(static_cast<std::int64_t>(iterations)) + "$" +
           QByteArray(salt.data(), static_cast<qsizetype>(salt.size())).toBase64().toStdString() + "$" +
           key.toBase64().toStdString();
}

std::string MakeStoredPassword(std::string_view password) {
    std::string salt(16, '\0');
    // A new 16-byte salt from the system generator gives equal passwords different stored strings.
    for (char& c : salt) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return MakeStoredPassword(password, salt, kIterations);
}

}  // namespace HandheldDb
