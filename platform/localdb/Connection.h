#pragma once
// Internal: one SQLite connection with the layer's helpers. Not for use outside the layer.
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/localdb/DbError.h"
#include "platform/localdb/Schema.h"

namespace localdb {

[[noreturn]] void raise(ErrorKind kind, int number, const std::string& description);
[[noreturn]] void raiseClosed();

// Jet type of a declared column type ("TEXT(4)", "LONG", "COUNTER", ...).
struct ColumnType {
    DataType type = DataType::Text;
    std::int32_t size = 0;  // characters for Text
    bool counter = false;
    bool known = false;  // false: no declared type (an expression) or one of another origin
};
ColumnType parseDeclaredType(std::string_view declared);
std::string declaredTypeOf(const Field& field);  // the declared type the layer writes

// A value converted as a write into a column of that type gives it (record sets, appends).
core::Variant convertForColumn(const core::Variant& value, const ColumnType& type, std::string_view column);
// A column of the current row, typed by its declared type.
core::Variant readColumn(sqlite3_stmt* stmt, int index, const ColumnType& type);
ColumnType columnTypeOf(sqlite3_stmt* stmt, int index);  // from the declared type of a result column
// `keep`: the value outlives the statement's next step, so its text is not copied.
void bindValue(sqlite3_stmt* stmt, int index, const core::Variant& value, bool keep = false);

std::string quoteIdent(std::string_view name);
std::string quoteText(std::string_view text);
std::string foldCase(std::string_view text);  // case folding for names and text keys

// Jet's LIKE: * ? # [a-c] [!x], case ignored (ASCII and Latin-1 letters).
bool jetLike(std::string_view pattern, std::string_view text);
void registerJetFunctions(sqlite3* db);

// Names of the layer's own tables inside every file.
inline constexpr const char* kIndexCatalogue = "localdb_indexes";
inline constexpr const char* kPropertyCatalogue = "localdb_properties";
inline constexpr const char* kCounterCatalogue = "localdb_counters";
bool isInternalName(std::string_view name);

// A prepared statement from the connection's cache, reset and unbound when it goes.
class CachedStatement {
public:
    explicit CachedStatement(sqlite3_stmt* s) : stmt_(s) {}
    ~CachedStatement();
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    operator sqlite3_stmt*() const { return stmt_; }

private:
    sqlite3_stmt* stmt_;
};

struct Connection {
    sqlite3* db = nullptr;
    std::string path;
    std::string key;  // in the registry of open files
    bool readOnly = false;
    std::int64_t changes = 0;
    int transactionDepth = 0;
    bool transactionLost = false;  // a failed COMMIT whose transaction SQLite already rolled back
    std::unordered_map<std::string, sqlite3_stmt*> cache;

    ~Connection();
    bool open() const { return db != nullptr; }
    void close();
    void requireOpen() const {
        if (!db) raiseClosed();
    }
    void requireWritable() const;

    sqlite3_stmt* prepare(const std::string& sql);  // cached
    // Steps a statement to its end; raises on failure.
    void run(sqlite3_stmt* stmt);
    bool step(sqlite3_stmt* stmt);  // true on a row, false at the end; raises on failure
    void exec(const std::string& sql);  // internal statements without parameters
    [[noreturn]] void fail(int rc) const;

    void ensureCatalogue();
    bool hasCatalogue();
    bool objectExists(std::string_view name, std::string_view type);  // type "table", "view", "" any

    // Runs `body` inside a savepoint: all of it or nothing.
    template <class F>
    void atomically(F&& body) {
        exec("SAVEPOINT localdb_step");
        try {
            body();
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK TO localdb_step; RELEASE localdb_step", nullptr, nullptr, nullptr);
            throw;
        }
        exec("RELEASE localdb_step");
    }
};

// In-process registry of open database files.
std::string registryKey(const std::string& path);
void registerOpen(const std::string& key);
void unregisterOpen(const std::string& key);
bool isRegistered(const std::string& key);

}  // namespace localdb
