#pragma once
// Local "Access" databases: a DAO-style layer over SQLite files that keep their legacy names
// (tabelle.mdb, dichiara.mdb, ...).
//
// Handles
//   Database db = Database::create(path, kLangGeneral);   // fails when the file exists
//   Database db = Database::open(path, OpenMode::ReadOnly); // fails when missing or not a database
//   Database db = Database::open(path, mode, OpenCheck::Quick);  // a file from outside (a returned
//                                         // card, a downloaded package): PRAGMA quick_check first
//   A journal left by a failed write is rolled back at the next open.
//   db.close();  db.name();  db.isOpen();
//   A Database is a shared handle: copies name the same connection; close() closes it for all
//   of them and for every record set opened on it. Any use afterwards raises ObjectClosed (3420).
//   Every handle is shared (never exclusive) and holds no lock between its own operations, so
//   another handle on the same file sees each committed write at its next operation. A handle
//   and its record sets are used from one thread at a time.
//
// Statements
//   db.execute(sql)                       // fail-on-error: a failing statement raises, no effect
//   db.execute(sql, Execute::NoOptions)   // the same: a refused row fails the statement rather
//                                         // than being skipped in silence
//   db.recordsAffected();
//   DDL is Jet's as the programs write it: CREATE TABLE with TEXT(n), MEMO, BYTE, SHORT, LONG,
//   INTEGER, COUNTER, REAL, DOUBLE, YESNO, NOT NULL, [bracketed] names; CREATE [UNIQUE] INDEX
//   name ON table (cols) [WITH PRIMARY]; DROP TABLE; DROP INDEX name ON table. Everything else
//   goes to SQLite as written (write SQLite's form of Jet-only syntax at the call site). On the
//   connection, LIKE takes Jet patterns (* ? # [a-z] [!x], case ignored, % and _ literal),
//   FORMAT(n, '000') pads with zeros and FIRST(x) is the aggregate of the first row.
//   db.beginTrans() / commitTrans() / rollback() group writes (bulk loads only). After a commit
//   that failed (a full disk), rollback() undoes what is left and never raises for it.
//
// Jet rules, kept in the file itself so that they hold on every connection and write path
//   text compares without case (=, <, ORDER BY, GROUP BY, DISTINCT, unique indexes, Seek: ASCII
//   letters, as SQLite's NOCASE; LIKE also folds the accented letters of Windows-1252);
//   TEXT(n) refuses longer text (3163); LONG/BYTE/SHORT/YESNO hold only whole numbers in range
//   (3421; a record-set write out of range gives 3349); NOT NULL (3314); unique indexes (3022);
//   a zero-length text where AllowZeroLength is off (3315); COUNTER gives one more than the highest value
//   it ever gave in that table; index names belong to their table; unordered scans give rows
//   in insertion order, equal index keys in insertion order.
//
// Record sets (no lock or statement is held between calls)
//   Recordset rs = db.openRecordset(sql, RecordsetType::ForwardOnly);  // also Snapshot
//   Recordset rs = db.openRecordset("SELECT * FROM T WHERE ...", RecordsetType::Dynaset);
//   Recordset rs = db.openRecordset("T", RecordsetType::Table);
//   while (!rs.eof()) { rs.field("NAME"); rs.field(0); rs.moveNext(); }
//   rs.addNew() / rs.edit(); rs.setField("NAME", value); rs.update();   // each update commits
//   rs.setIndex("PrimaryKey"); rs.seek("=", {key}); rs.seek(">=", {k1, k2}); rs.noMatch();
//   Values are core::Variant, typed as the column is declared (YESNO reads as a Boolean, REAL as
//   its 4-byte value). Writes through a record set convert numbers and numeric text (halves to
//   even; other text raises 3421), Empty writes Null. A forward-only record set reads its rows
//   when it opens; db.openRecordset(sql, {values}) runs a read-only query with bound parameters
//   through a statement kept for the connection; a dynaset fixes its rows at the open and reads each one afresh when it lands
//   on it; a table record set reads afresh at every move and seek.
//   RowStream rows = db.openStream(sql, {values});  // steps its statement row by row: one pass
//   over a large table in flat memory. It holds its own statement and the file's read lock until
//   it reaches its end or is closed; several may be open at once on one handle (a merge of
//   ordered reads). Read-only statements only; the tables it reads are not written meanwhile.
//   rows.restart({values}) runs the same statement again from its first row (a look-up repeated
//   with new keys, prepared once). compareText(a, b) orders two texts as the text columns do.
//   Components that fill tables for the programs (remote reads, handheld copies) open their own
//   handle and append through a Table record set: addNew, setField by position or by name
//   (without case), update; columns they leave out stay Null or take the next COUNTER value.
//
// Table definitions
//   db.tableDefs().exists(name); .hasIndex(table, index); .names(); .item(name) -> TableDef; .append(def);
//   db.createIndex(table, Index); db.appendProperty(owner, Property); db.properties(owner);
//   db.createQueryDef(name, sql) / deleteQueryDef(name) / queryDefExists(name): stored queries
//   are views, read like tables.
//
// Files
//   compactDatabase(source, target): VACUUM INTO a new file, checked before it is kept.
//   compactInPlace(path, compacted, safety): the same, then the new file replaces the old one.
//   isDatabaseOpen(path): open in this process.  removeDatabaseFile(path): with companions.
//
// Errors are DbError (a core::RuntimeError): number() gives the error number of DbError.h.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/localdb/DbError.h"
#include "platform/localdb/Schema.h"

namespace localdb {

inline constexpr std::string_view kLangGeneral = ";LANGID=0x0409;CP=1252;COUNTRY=0";

enum class OpenMode { ReadWrite, ReadOnly };
enum class OpenCheck { None, Quick };  // Quick: Corrupt (3049) unless PRAGMA quick_check is ok
enum class Execute { FailOnError, NoOptions };
enum class RecordsetType { Table = 1, Dynaset = 2, Snapshot = 4, ForwardOnly = 8 };

// How the text columns order and match two texts: without case for the ASCII letters, then
// byte by byte, a text before every longer one it begins (SQLite's NOCASE). Below, at or above 0.
int compareText(std::string_view a, std::string_view b);

struct Connection;
struct RecordsetState;
class Database;

class Recordset {
public:
    Recordset() = default;  // names no record set: every use raises ObjectClosed

    bool eof() const;
    void moveNext();
    void close();
    bool isOpen() const;

    int fieldCount() const;
    std::string fieldName(int index) const;
    core::Variant field(std::string_view name) const;
    core::Variant field(int index) const;

    void addNew();
    void edit();
    void setField(std::string_view name, const core::Variant& value);
    void setField(int index, const core::Variant& value);
    void update();
    void cancelUpdate();

    // Table record sets only.
    void setIndex(std::string_view indexName);
    void seek(std::string_view comparison, const std::vector<core::Variant>& keys);
    bool noMatch() const;

private:
    friend class Database;
    std::shared_ptr<RecordsetState> state_;
};

struct RowStreamState;

// A forward-only read stepped as it goes; see openStream. Columns by position only.
class RowStream {
public:
    RowStream() = default;  // names no stream: every use raises ObjectClosed

    bool eof() const;
    void moveNext();
    // Runs the statement again from its first row with new values for its parameters.
    void restart(const std::vector<core::Variant>& params);
    void close();  // finalizes the statement; also when the handle closes first
    int fieldCount() const;
    const core::Variant& field(int index) const;

private:
    friend class Database;
    std::shared_ptr<RowStreamState> state_;
};

// Who an additional property belongs to: the table itself, one of its fields or its indexes.
struct PropertyOwner {
    enum class Kind { Table, Field, Index };
    Kind kind = Kind::Table;
    std::string table;
    std::string item;  // field or index name; empty for the table
};

class TableDefs {
public:
    bool exists(std::string_view table) const;  // tables only, without case, never throws
    bool hasIndex(std::string_view table, std::string_view index) const;  // without case, never throws
    std::vector<std::string> names() const;     // tables in creation order
    TableDef item(std::string_view table) const;  // ItemNotFound (3265) when absent
    void append(const TableDef& def) const;       // creates the table with its fields and indexes

private:
    friend class Database;
    std::shared_ptr<Connection> conn_;
};

class Database {
public:
    Database() = default;  // names no database: every use raises ObjectClosed

    static Database create(const std::filesystem::path& path, std::string_view locale = kLangGeneral);
    static Database open(const std::filesystem::path& path, OpenMode mode = OpenMode::ReadWrite,
                         OpenCheck check = OpenCheck::None);

    void close();
    bool isOpen() const;
    bool isReadOnly() const;
    std::string name() const;  // full path of the file

    void execute(std::string_view sql, Execute options = Execute::FailOnError);
    std::int64_t recordsAffected() const;

    Recordset openRecordset(std::string_view source, RecordsetType type = RecordsetType::Dynaset);
    // A read-only query with ?-parameters bound to `params`, forward-only or snapshot. Its statement
    // is prepared once for the connection and kept, so a look-up repeated per item is not compiled
    // again. A statement that writes, another type or a parameter count that differs raises.
    Recordset openRecordset(std::string_view sql, const std::vector<core::Variant>& params,
                            RecordsetType type = RecordsetType::ForwardOnly);

    // A read-only query with ?-parameters, stepped row by row (no rows kept); see RowStream.
    RowStream openStream(std::string_view sql, const std::vector<core::Variant>& params = {});

    TableDefs tableDefs() const;
    void createIndex(std::string_view table, const Index& index);
    void appendProperty(const PropertyOwner& owner, const Property& property);
    std::vector<Property> properties(const PropertyOwner& owner) const;

    void createQueryDef(std::string_view name, std::string_view sql);
    void deleteQueryDef(std::string_view name);
    bool queryDefExists(std::string_view name) const;

    void beginTrans();
    void commitTrans();
    void rollback();

private:
    std::shared_ptr<Connection> conn_;
    Connection& live() const;
};

void compactDatabase(const std::filesystem::path& source, const std::filesystem::path& target);
// Compacts the closed file `path` in place: into `compacted` (synced and checked whole), then one
// rename puts the compacted file in its place and the folder is synced. A leftover `compacted` is
// removed first; a leftover safety copy `safety` of an earlier attempt only once the file has
// compacted well. On any failure `path` stays the old database, whole.
void compactInPlace(const std::filesystem::path& path, const std::filesystem::path& compacted,
                    const std::filesystem::path& safety);
bool isDatabaseOpen(const std::filesystem::path& path);
void removeDatabaseFile(const std::filesystem::path& path);

}  // namespace localdb
