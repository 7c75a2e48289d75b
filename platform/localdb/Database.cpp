/*
 * Creates and opens database files and runs statements, stored queries, properties and nested
 * transactions on them. Both ways of getting a database go through openConnection, which
 * configures the handle and reads the schema once to prove that the file is a database. The
 * operations that follow fetch their connection through live, which raises when it is closed. The
 * connection is held by shared pointer, so its change count, transaction depth and closed state
 * are common to all its holders.
 */
#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/localdb/Connection.h"
#include "platform/localdb/JetDdl.h"
#include "platform/localdb/LocalDb.h"
#include "platform/localdb/OpenConnection.h"

namespace localdb {

namespace fs = std::filesystem;

namespace {

// Normalizes the text of the path without resolving links, so it also works for a file that does
// not exist: /a/../b becomes /b.
std::string absolutePath(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    return (ec ? path : abs).lexically_normal().string();
}

// The first word of a statement, in capitals.
std::string firstWord(std::string_view sql, std::size_t* end = nullptr) {
    std::size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    std::size_t b = i;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) ++i;
    if (end) *end = i;
    std::string w(sql.substr(b, i - b));
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return w;
}

}  // namespace

std::shared_ptr<Connection> openConnection(const fs::path& path, bool create, bool readOnly, bool registerIt) {
    auto c = std::make_shared<Connection>();
    c->path = absolutePath(path);
    c->readOnly = readOnly;
    int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create) flags |= SQLITE_OPEN_CREATE;
    // NOFOLLOW makes SQLite refuse a path that contains a symbolic link. NOMUTEX leaves out the
    // connection's own locking, so two threads must not use it at the same time.
    int rc = sqlite3_open_v2(c->path.c_str(), &c->db, flags | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message is read before the close because it belongs to the handle. A failed open can
        // still return a handle that has to be closed, and setting db to null keeps the destructor
        // from closing it again.
        std::string msg = c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc);
        sqlite3_close_v2(c->db);
        c->db = nullptr;
        raise(ErrorKind::Io, err::DiskIo, "Errore del disco o della rete. (" + msg + ")");
    }
    // Makes SQLite's return values carry the detailed code, such as which constraint failed.
    sqlite3_extended_result_codes(c->db, 1);
    // A locked file is retried for up to two seconds before the call fails as busy.
    sqlite3_busy_timeout(c->db, 2000);
    // With this off, a misspelled name in double quotes is an error; SQLite would otherwise take
    // it for a text literal.
    sqlite3_db_config(c->db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(c->db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_db_config(c->db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    registerJetFunctions(c->db);
    // Read the schema now, so that a file that is no database fails here and not at a later query.
    try {
        c->exec("SELECT count(*) FROM sqlite_schema");
    } catch (const DbError& e) {
        // A generic or I/O failure on this first read is reported as an unrecognized format, while
        // others, such as a locked file, pass through unchanged.
        if (e.kind() == ErrorKind::Sql || e.kind() == ErrorKind::Io)
            raise(ErrorKind::NotADatabase, err::UnrecognizedFormat, "Formato di database non riconosciuto '" + c->path + "'.");
        throw;
    }
    if (registerIt) {
        // Registration waits until the schema has been read, so a failure above leaves no count
        // behind.
        c->key = registryKey(c->path);
        registerOpen(c->key);
    }
    return c;
}

// A sound file yields exactly one row, "ok", so the second step must report the end; a damaged one
// yields rows that describe problems. An error raised during the check itself counts as a failed
// check. At most 200 bytes of the problem text go into the message.
void requireQuickCheck(Connection& c, const std::string& shownName) {
    std::string problem;
    bool ok = false;
    try {
        CachedStatement s(c.prepare("PRAGMA quick_check"));
        if (c.step(s)) {
            const char* first = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            problem = first ? first : "";
            ok = problem == "ok" && !c.step(s);
        }
    } catch (const DbError& e) {
        problem = e.what();
    }
    if (!ok)
        raise(ErrorKind::NotADatabase, err::Corrupt,
              "Impossibile aprire il database '" + shownName + "'. Il file potrebbe essere danneggiato." +
                  (problem.empty() || problem == "ok" ? std::string() : " (" + problem.substr(0, 200) + ")"));
}

Database Database::create(const fs::path& path, std::string_view /*locale*/) {
    std::error_code ec;
    // Looks at the path itself without following a link, so even a link to a missing target counts
    // as existing.
    if (fs::exists(fs::symlink_status(path, ec)))
        raise(ErrorKind::AlreadyExists, err::DatabaseExists, "Il database esiste gi\xC3\xA0.");
    // A journal left by an earlier file of that name must not be applied to the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(path.string() + suffix, ec);
    Database d;
    d.conn_ = openConnection(path, true, false, true);
    // SQLite writes nothing to a new file until the first change. Creating the catalogue at once
    // gives the file content, without which open would refuse it as empty.
    d.conn_->ensureCatalogue();
    return d;
}

Database Database::open(const fs::path& path, OpenMode mode, OpenCheck check) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (!fs::exists(status)) raise(ErrorKind::NotFound, err::FileNotFound, "Impossibile trovare il file '" + absolutePath(path) + "'.");
    // SQLite would accept a zero-length file as a new empty database, so it is turned away here.
    if (!fs::is_regular_file(status) || fs::file_size(path, ec) == 0)
        raise(ErrorKind::NotADatabase, err::UnrecognizedFormat, "Formato di database non riconosciuto '" + absolutePath(path) + "'.");
    // A journal left by a write that failed (a full disk, a crash) is rolled back before any read;
    // a read-only handle cannot do that itself, so a writable one does it first where it may.
    if (mode == OpenMode::ReadOnly && fs::exists(path.string() + "-journal", ec)) {
        // The schema read inside openConnection is what triggers the rollback; the handle itself
        // is dropped at once and is not registered. A failure is ignored because the read-only
        // open below then meets the same file and reports its own error.
        try {
            openConnection(path, false, false, false);
        } catch (const DbError&) {
        }
    }
    Database d;
    d.conn_ = openConnection(path, false, mode == OpenMode::ReadOnly, true);
    if (check == OpenCheck::Quick) {
        try {
            requireQuickCheck(*d.conn_, absolutePath(path));
        } catch (...) {
            d.conn_->close();
            throw;
        }
    }
    return d;
}

// Both tests are needed: a Database may have no connection yet, or one that was already closed
// through another holder.
Connection& Database::live() const {
    if (!conn_ || !conn_->open()) raiseClosed();
    return *conn_;
}

// Closing twice raises here, whereas Connection::close quietly ignores a second call.
void Database::close() {
    if (!conn_ || !conn_->open()) raiseClosed();
    conn_->close();
}

bool Database::isOpen() const { return conn_ && conn_->open(); }
bool Database::isReadOnly() const { return live().readOnly; }
std::string Database::name() const { return live().path; }

// The text is first offered to executeJetDdl, and just what that declines is compiled by SQLite as
// a single statement. The count is zeroed up front, so a statement that fails does not leave the
// previous one's count behind.
void Database::execute(std::string_view sql, Execute /*options*/) {
    Connection& c = live();
    c.changes = 0;
    if (executeJetDdl(c, sql)) return;
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(c.db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) c.fail(rc);
    // Finalizes the statement on every way out, including the raises below.
    struct Finalize {
        sqlite3_stmt* s;
        ~Finalize() { sqlite3_finalize(s); }
    } guard{stmt};
    if (tail) {
        // SQLite compiles the first statement alone and points tail at the rest. Spaces and
        // semicolons may follow, but "DELETE FROM a; DELETE FROM b" raises before anything has
        // run.
        std::string_view rest(tail, static_cast<std::size_t>(sql.data() + sql.size() - tail));
        for (char ch : rest)
            if (!std::isspace(static_cast<unsigned char>(ch)) && ch != ';')
                raise(ErrorKind::Sql, err::TrailingText, "Trovati caratteri dopo la fine dell'istruzione SQL.");
    }
    // A text of nothing but spaces or comments compiles to no statement, and the count stays 0.
    if (!stmt) return;
    // Both conditions are needed: INSERT with RETURNING has result columns but writes, and BEGIN
    // is read-only but has no columns. Neither is a selection, so both go on.
    if (sqlite3_column_count(stmt) > 0 && sqlite3_stmt_readonly(stmt))
        raise(ErrorKind::Sql, err::SelectInExecute, "Impossibile eseguire una query di selezione.");
    if (c.readOnly && !sqlite3_stmt_readonly(stmt)) c.requireWritable();
    c.run(stmt);
    c.changes = sqlite3_changes64(c.db);
}

std::int64_t Database::recordsAffected() const { return live().changes; }

TableDefs Database::tableDefs() const {
    // Called just for its check that the database is open. The TableDefs shares the connection and
    // keeps it alive even after this Database is gone.
    live();
    TableDefs t;
    t.conn_ = conn_;
    return t;
}

void Database::createIndex(std::string_view table, const Index& index) { localdb::createIndex(live(), table, index); }

namespace {
// The letter is stored in the property catalogue as part of the key, so changing one would hide
// the properties already saved under it.
char kindLetter(PropertyOwner::Kind k) {
    return k == PropertyOwner::Kind::Table ? 'T' : k == PropertyOwner::Kind::Field ? 'F' : 'I';
}

// Turns the owner's names into those the schema holds and raises when the table, index or field is
// missing. The table's name goes out through the last parameter, and the item is returned, empty
// for the table itself. Writing and reading properties both pass through here, so their keys
// agree. The layer's own tables are reported as not found.
std::string ownerItem(Connection& c, const PropertyOwner& owner, std::string& table) {
    table = tableName(c, owner.table);
    if (table.empty() || isInternalName(table))
        raise(ErrorKind::NotFound, err::ItemNotFound, "Elemento non trovato nell'insieme. (" + owner.table + ")");
    if (owner.kind == PropertyOwner::Kind::Table) return "";
    if (owner.kind == PropertyOwner::Kind::Index) return findIndex(c, table, owner.item).name;
    CachedStatement s(c.prepare("SELECT name FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE"));
    sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, owner.item.c_str(), -1, SQLITE_TRANSIENT);
    if (!c.step(s)) raise(ErrorKind::NotFound, err::ItemNotFound, "Elemento non trovato nell'insieme. (" + owner.item + ")");
    // The text belongs to the statement; it is copied into the returned string before s is reset.
    return reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
}
}  // namespace

void Database::appendProperty(const PropertyOwner& owner, const Property& property) {
    Connection& c = live();
    c.requireWritable();
    std::string table;
    std::string item = ownerItem(c, owner, table);
    // Comes after the owner has been checked, so a wrong name does not add catalogue tables to the
    // file.
    c.ensureCatalogue();
    insertProperty(c, table, kindLetter(owner.kind), item, property);
}

std::vector<Property> readProperties(Connection& c, std::string_view table, char kind, std::string_view item) {
    std::vector<Property> out;
    // A file without the catalogue simply has no properties; querying the missing table would
    // raise.
    if (!c.hasCatalogue()) return out;
    CachedStatement s(c.prepare(std::string("SELECT name, type, value FROM ") + kPropertyCatalogue +
                                " WHERE tbl = ?1 AND kind = ?2 AND item = ?3 ORDER BY rowid"));
    std::string k(1, kind);
    sqlite3_bind_text(s, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, k.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, item.data(), static_cast<int>(item.size()), SQLITE_TRANSIENT);
    while (c.step(s)) {
        Property p;
        p.name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        p.type = sqlite3_column_int(s, 1);
        // The default ColumnType is unknown, so the value is returned by its storage class and
        // p.type carries the declared type beside it.
        p.value = readColumn(s, 2, ColumnType{});
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Property> Database::properties(const PropertyOwner& owner) const {
    Connection& c = live();
    std::string table;
    std::string item = ownerItem(c, owner, table);
    return readProperties(c, table, kindLetter(owner.kind), item);
}

void Database::createQueryDef(std::string_view name, std::string_view sql) {
    Connection& c = live();
    c.requireWritable();
    if (name.empty()) raise(ErrorKind::Sql, err::InvalidArgument, "Argomento non valido.");
    // Tables and views share one set of names in SQLite, so both are searched.
    if (c.objectExists(name, ""))
        raise(ErrorKind::AlreadyExists, err::ObjectExists, "L'oggetto '" + std::string(name) + "' esiste gi\xC3\xA0.");
    // The word is compared in capitals, so "select" passes. A text that begins with a comment or a
    // parenthesis yields an empty word and is refused.
    if (firstWord(sql) != "SELECT" && firstWord(sql) != "WITH")
        raise(ErrorKind::Sql, err::SyntaxError, "Una query memorizzata deve essere un'istruzione SELECT.");
    c.exec("CREATE VIEW " + quoteIdent(name) + " AS " + std::string(sql));
}

void Database::deleteQueryDef(std::string_view name) {
    Connection& c = live();
    c.requireWritable();
    // Asks for a view, so the name of a table is reported as not found and the table is left
    // alone.
    if (!c.objectExists(name, "view"))
        raise(ErrorKind::NotFound, err::ItemNotFound, "Elemento non trovato nell'insieme. (" + std::string(name) + ")");
    c.exec("DROP VIEW " + quoteIdent(name));
}

bool Database::queryDefExists(std::string_view name) const { return live().objectExists(name, "view"); }

void Database::beginTrans() {
    Connection& c = live();
    // SQLite does not nest BEGIN, so inner levels are savepoints named after the current depth:
    // the second call opens localdb_trans1. The depth rises after the statement has succeeded, so
    // a failed start is not counted.
    c.exec(c.transactionDepth == 0 ? "BEGIN" : "SAVEPOINT localdb_trans" + std::to_string(c.transactionDepth));
    ++c.transactionDepth;
    c.transactionLost = false;
}

void Database::commitTrans() {
    Connection& c = live();
    if (c.transactionDepth == 0)
        raise(ErrorKind::Sql, err::NoTransaction, "Si \xC3\xA8 tentato di confermare o annullare una transazione senza averla prima avviata.");
    // Lowered first because a savepoint carries the depth at which it was opened: at depth 2 the
    // one to release is localdb_trans1, and at depth 1 the whole transaction is committed.
    --c.transactionDepth;
    try {
        c.exec(c.transactionDepth == 0 ? "COMMIT" : "RELEASE localdb_trans" + std::to_string(c.transactionDepth));
    } catch (const DbError&) {
        // A commit that failed (a full disk) leaves the transaction for rollback(); when SQLite has
        // rolled it back already, the rollback that follows has nothing left to do.
        if (sqlite3_get_autocommit(c.db)) {
            c.transactionDepth = 0;
            c.transactionLost = true;
        } else {
            ++c.transactionDepth;
        }
        throw;
    }
}

void Database::rollback() {
    Connection& c = live();
    // After a lost commit one rollback is accepted without doing anything. The flag is then
    // cleared, so another one raises like any rollback without a transaction.
    if (c.transactionDepth == 0 && c.transactionLost) {
        c.transactionLost = false;
        return;
    }
    if (c.transactionDepth == 0)
        raise(ErrorKind::Sql, err::NoTransaction, "Si \xC3\xA8 tentato di confermare o annullare una transazione senza averla prima avviata.");
    --c.transactionDepth;
    if (sqlite3_get_autocommit(c.db)) {
        // SQLite ended the transaction itself after a failed write: nothing is left to undo.
        c.transactionDepth = 0;
        return;
    }
    if (c.transactionDepth == 0) {
        c.exec("ROLLBACK");
    } else {
        std::string sp = "localdb_trans" + std::to_string(c.transactionDepth);
        // ROLLBACK TO undoes the changes but leaves the savepoint open. The RELEASE removes it, so
        // the next beginTrans at this depth can use the name again.
        c.exec("ROLLBACK TO " + sp + "; RELEASE " + sp);
    }
}

}  // namespace localdb
