/*
 * Wraps one SQLite connection so that its callers work with Jet column types, converted values and
 * numbered errors with Italian texts. A declared type is parsed into a ColumnType, which then
 * steers the conversion of values on their way into a column and the reading of values out of it.
 * Statements live in a per-connection cache keyed by their SQL text and are reset after each use
 * through CachedStatement. Failures of prepare, step and exec all end in fail, which picks the
 * error and throws. A count of open files, shared by the whole process and guarded by a mutex,
 * goes down again when a registered connection closes.
 */
#include "platform/localdb/Connection.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"

namespace localdb {

void raise(ErrorKind kind, int number, const std::string& description) {
    throw DbError(kind, number, description);
}

void raiseClosed() { raise(ErrorKind::ClosedObject, err::ObjectClosed, "Oggetto non valido o non pi\xC3\xB9 impostato."); }

namespace {

std::string upperAscii(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char matters: toupper is undefined for negative values, which is what
    // bytes above 127 are where char is signed.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

// Splits a declaration such as " text ( 40 ) " into the base name TEXT and the size 40, then maps
// the base name to a type. An empty declaration returns with known still false, which makes
// convertForColumn and readColumn go by the value alone.
ColumnType parseDeclaredType(std::string_view declared) {
    ColumnType t;
    std::string d = upperAscii(trimmed(declared));
    if (d.empty()) return t;
    std::string base = d;
    std::int32_t size = 0;
    if (auto open = d.find('('); open != std::string::npos) {
        base = trimmed(std::string_view(d).substr(0, open));
        auto close = d.find(')', open);
        // Without a closing parenthesis, everything after the opening one is taken as the size.
        std::string num = trimmed(std::string_view(d).substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        auto v = core::parseNumberStrict(num);
        // A size that does not parse or lies outside 0 to 255 stays 0, so TEXT(300) ends up with
        // the default of 255 further down.
        if (v && *v >= 0 && *v <= 255) size = static_cast<std::int32_t>(*v);
    }
    // Set before the chain of names; just its last branch, where no affinity rule matches either,
    // takes it back.
    t.known = true;
    if (base == "TEXT" || base == "VARCHAR" || base == "CHAR" || base == "CHARACTER" || base == "STRING" ||
        base == "ALPHANUMERIC" || base == "NVARCHAR" || base == "NCHAR") {
        t.type = DataType::Text;
        t.size = size > 0 ? size : 255;
    } else if (base == "LONGTEXT" || base == "MEMO" || base == "NOTE" || base == "LONGCHAR") {
        t.type = DataType::Memo;
    } else if (base == "LONG" || base == "INTEGER" || base == "INT" || base == "INTEGER4") {
        t.type = DataType::Long;
    } else if (base == "COUNTER" || base == "AUTOINCREMENT") {
        t.type = DataType::Long;
        t.counter = true;
    } else if (base == "BYTE" || base == "INTEGER1" || base == "TINYINT") {
        t.type = DataType::Byte;
    } else if (base == "SHORT" || base == "SMALLINT" || base == "INTEGER2") {
        t.type = DataType::Integer;
    } else if (base == "REAL" || base == "SINGLE" || base == "FLOAT4" || base == "IEEESINGLE") {
        t.type = DataType::Single;
    } else if (base == "DOUBLE" || base == "FLOAT" || base == "FLOAT8" || base == "NUMBER" ||
               base == "IEEEDOUBLE" || base == "DOUBLE PRECISION") {
        t.type = DataType::Double;
    } else if (base == "YESNO" || base == "BIT" || base == "LOGICAL" || base == "BOOLEAN") {
        t.type = DataType::Boolean;
    } else {
        // A type of another origin: go by SQLite's affinity rules.
        if (base.find("INT") != std::string::npos) t.type = DataType::Long;
        else if (base.find("CHAR") != std::string::npos || base.find("CLOB") != std::string::npos ||
                 base.find("TEXT") != std::string::npos) t.type = DataType::Memo;
        else if (base.find("REAL") != std::string::npos || base.find("FLOA") != std::string::npos ||
                 base.find("DOUB") != std::string::npos) t.type = DataType::Double;
        else t.known = false;
    }
    return t;
}

// Must stay in step with parseDeclaredType: each name returned here is read back there as the same
// type. The counter attribute is tested before the type, because COUNTER itself implies a Long. A
// Text field of size 0 is written as TEXT(255).
std::string declaredTypeOf(const Field& field) {
    if (field.attributes & attr::AutoIncrField) return "COUNTER";
    switch (field.type) {
    case DataType::Boolean: return "YESNO";
    case DataType::Byte: return "BYTE";
    case DataType::Integer: return "SHORT";
    case DataType::Long: return "LONG";
    case DataType::Single: return "REAL";
    case DataType::Double: return "DOUBLE";
    case DataType::Text: return "TEXT(" + std::to_string(field.size > 0 ? field.size : 255) + ")";
    case DataType::Memo: return "LONGTEXT";
    }
    raise(ErrorKind::Sql, err::InvalidArgument, "Argomento non valido.");
}

// Empty and Null both become Null before the type is looked at, so a required field is left to the
// table's own constraint. An unknown type passes the value through unchanged. Text and Memo take
// the value's string form; the other types go through a double, which is then rounded,
// range-checked or narrowed.
core::Variant convertForColumn(const core::Variant& value, const ColumnType& type, std::string_view column) {
    using K = core::Variant::Kind;
    if (value.kind() == K::Empty || value.kind() == K::Null) return core::Variant::null();
    if (!type.known) return value;
    // The return type is spelled out so that the call can stand in a return statement, although
    // raise does not return.
    auto conversionError = [&]() -> core::Variant {
        raise(ErrorKind::Conversion, err::ConversionError, "Errore di conversione del tipo di dati.");
    };
    if (type.type == DataType::Text || type.type == DataType::Memo) {
        std::string text = value.toString();
        // The limit counts characters and not bytes: a four-letter word with one accented letter
        // takes five bytes in UTF-8 and still fits TEXT(4). Memo has no limit.
        if (type.type == DataType::Text && core::utf8::length(text) > static_cast<std::size_t>(type.size))
            raise(ErrorKind::Constraint, err::FieldTooSmall,
                  "Il campo '" + std::string(column) + "' \xC3\xA8 troppo piccolo per la quantit\xC3\xA0 di dati che si \xC3\xA8 tentato di aggiungere.");
        return core::Variant(std::move(text));
    }
    double number = 0;
    if (value.kind() == K::Text) {
        auto parsed = core::parseNumberStrict(value.text());
        if (!parsed) return conversionError();
        number = *parsed;
    } else {
        number = value.toDouble();
    }
    // NaN must stop here: the range comparisons below are false for it, so it would get through to
    // the integer cast.
    if (!std::isfinite(number)) return conversionError();
    auto overflow = [&]() -> core::Variant {
        raise(ErrorKind::Conversion, err::NumericOverflow, "Overflow del campo numerico.");
    };
    switch (type.type) {
    // Any non-zero number is stored as -1, so 5 becomes -1.
    case DataType::Boolean: return core::Variant(static_cast<long long>(number != 0 ? -1 : 0));
    case DataType::Byte:
    case DataType::Integer:
    case DataType::Long: {
        // Rounding comes before the range check, and ties go to the even neighbour: 2.5 gives 2
        // and 3.5 gives 4. For a Byte, 255.5 therefore becomes 256 and overflows, while -0.5
        // becomes 0 and passes.
        double r = core::roundHalfEven(number);
        double lo = type.type == DataType::Byte ? 0 : type.type == DataType::Integer ? -32768.0 : -2147483648.0;
        double hi = type.type == DataType::Byte ? 255 : type.type == DataType::Integer ? 32767.0 : 2147483647.0;
        if (r < lo || r > hi) return overflow();
        return core::Variant(static_cast<long long>(r));
    }
    case DataType::Single: {
        // The bound is the largest finite float. It is checked before the cast, because narrowing
        // a double beyond the float range is undefined.
        if (std::fabs(number) > 3.4028234663852886e38) return overflow();
        // The trip through float drops the digits a Single cannot hold, so 0.1 comes back as about
        // 0.10000000149.
        return core::Variant(static_cast<double>(static_cast<float>(number)));
    }
    case DataType::Double: return core::Variant(number);
    default: return value;
    }
}

// SQLite reports no declared type for an expression such as count(*); the default ColumnType then
// has known false.
ColumnType columnTypeOf(sqlite3_stmt* stmt, int index) {
    const char* decl = sqlite3_column_decltype(stmt, index);
    return decl ? parseDeclaredType(decl) : ColumnType{};
}

// The declared type counts only where the stored value suits it. SQLite lets a column hold values
// of another storage class, so a text found in a Double column falls through to the second switch
// and is returned as text.
core::Variant readColumn(sqlite3_stmt* stmt, int index, const ColumnType& type) {
    int storage = sqlite3_column_type(stmt, index);
    if (storage == SQLITE_NULL) return core::Variant::null();
    if (type.known) {
        switch (type.type) {
        case DataType::Boolean:
            // Turns the stored number into a true Boolean, so the caller does not see the -1.
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return core::Variant(sqlite3_column_double(stmt, index) != 0);
            break;
        case DataType::Single:
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
                return core::Variant(static_cast<double>(static_cast<float>(sqlite3_column_double(stmt, index))));
            break;
        case DataType::Double:
            if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return core::Variant(sqlite3_column_double(stmt, index));
            break;
        case DataType::Text:
        case DataType::Memo: {
            // The text must be fetched before its byte count, since fetching it may convert the
            // value and change its length. The explicit length also keeps whatever follows an
            // embedded NUL.
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
            return core::Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))));
        }
        default: break;
        }
    }
    // Handles the whole-number types, columns of unknown type and values whose storage did not
    // suit the declared type. A blob takes the default branch and its bytes are returned as text.
    switch (storage) {
    case SQLITE_INTEGER: return core::Variant(static_cast<long long>(sqlite3_column_int64(stmt, index)));
    case SQLITE_FLOAT: return core::Variant(sqlite3_column_double(stmt, index));
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
        return core::Variant(std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, index))));
    }
    }
}

void bindValue(sqlite3_stmt* stmt, int index, const core::Variant& value, bool keep) {
    using K = core::Variant::Kind;
    switch (value.kind()) {
    case K::Empty:
    case K::Null: sqlite3_bind_null(stmt, index); break;
    // True is bound as -1, the same form convertForColumn stores, so a comparison with a stored
    // Boolean matches.
    case K::Boolean: sqlite3_bind_int(stmt, index, value.boolean() ? -1 : 0); break;
    case K::Integer: sqlite3_bind_int64(stmt, index, value.integer()); break;
    case K::Double: sqlite3_bind_double(stmt, index, value.dbl()); break;
    case K::Text: {
        const std::string& t = value.text();
        // A kept text is bound in place; bound with its terminator, SQLite need not copy it
        // to terminate it for the column checks.
        bool terminated = keep && t.find('\0') == std::string::npos;
        // With -1 SQLite measures the text up to its terminator, which would cut a text that has a
        // NUL inside; such a text is bound by its byte count. SQLITE_STATIC makes SQLite read the
        // caller's own buffer, so a kept value must stay unchanged while it is bound.
        sqlite3_bind_text(stmt, index, t.c_str(), terminated ? -1 : static_cast<int>(t.size()),
                          keep ? SQLITE_STATIC : SQLITE_TRANSIENT);
        break;
    }
    }
}

// An inner quote is doubled so that it cannot end the identifier early: a"b becomes "a""b".
std::string quoteIdent(std::string_view name) {
    std::string r = "\"";
    for (char c : name) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// The same doubling for a text literal: l'anno becomes 'l''anno'.
std::string quoteText(std::string_view text) {
    std::string r = "'";
    for (char c : text) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

// Folds A to Z only, as SQLite's NOCASE collation does, so that comparisons made here agree with
// those made in the database. Accented letters stay as they are.
std::string foldCase(std::string_view text) {
    std::string r(text);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool isInternalName(std::string_view name) {
    std::string f = foldCase(name);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    return f.rfind("localdb_", 0) == 0 || f.rfind("sqlite_", 0) == 0;
}

// The reset ends a read that stopped midway, which would otherwise keep its lock on the file.
// Clearing the bindings drops pointers to kept texts whose owners may go away next. The statement
// itself stays in the cache, so this object must be gone before Connection::close finalizes it.
CachedStatement::~CachedStatement() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

Connection::~Connection() { close(); }

// Statements are finalized first, because sqlite3_close_v2 keeps the connection alive for as long
// as one of them exists. With db set to null, a second call, such as the destructor's, returns at
// once and the open count is lowered just once.
void Connection::close() {
    if (!db) return;
    for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    cache.clear();
    sqlite3_close_v2(db);
    db = nullptr;
    // The key is empty for a connection that was opened without being registered, and then there
    // is no count to lower.
    if (!key.empty()) unregisterOpen(key);
    key.clear();
}

// Being closed is checked first, so a closed read-only connection reports that it is closed.
void Connection::requireWritable() const {
    requireOpen();
    if (readOnly) raise(ErrorKind::ReadOnly, err::ReadOnly, "Impossibile aggiornare. Database o oggetto di sola lettura.");
}

// The same SQL text gives the same statement object, so two uses of one text must not overlap: the
// second would move or reset the first. The cache owns the statement, and callers must not
// finalize it.
sqlite3_stmt* Connection::prepare(const std::string& sql) {
    requireOpen();
    auto it = cache.find(sql);
    if (it != cache.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    // Throws before the insertion below, so a text that does not compile leaves no entry in the
    // cache.
    if (rc != SQLITE_OK) fail(rc);
    cache.emplace(sql, stmt);
    return stmt;
}

bool Connection::step(sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(rc);
}

void Connection::run(sqlite3_stmt* stmt) {
    while (step(stmt)) {
    }
}

// Unlike prepare, this runs several statements separated by semicolons. SQLite's message copy can
// be freed straight away because fail reads the text from the connection.
void Connection::exec(const std::string& sql) {
    requireOpen();
    char* msg = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
    sqlite3_free(msg);
    if (rc != SQLITE_OK) fail(rc);
}

void Connection::fail(int rc) const {
    // The extended code tells which kind of constraint failed, but it belongs to the latest call
    // on the handle. When its low byte disagrees with rc, it describes something else and rc is
    // used. For example SQLITE_CONSTRAINT_UNIQUE is 2067, whose low byte 19 is SQLITE_CONSTRAINT.
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    if ((ext & 0xff) != (rc & 0xff)) ext = rc;
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // Cuts the detail out of SQLite's message: "UNIQUE constraint failed: t.a" gives "t.a" for the
    // prefix "failed: ". A message without the prefix gives an empty string.
    auto after = [&](std::string_view prefix) {
        auto p = msg.find(prefix);
        return p == std::string::npos ? std::string() : msg.substr(p + prefix.size());
    };
    switch (ext & 0xff) {
    case SQLITE_CONSTRAINT: {
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY)
            raise(ErrorKind::Constraint, err::DuplicateKey,
                  "Le modifiche richieste alla tabella non sono riuscite perch\xC3\xA9 creerebbero valori duplicati "
                  "nell'indice, nella chiave primaria o nella relazione. (" + after("failed: ") + ")");
        if (ext == SQLITE_CONSTRAINT_NOTNULL)
            raise(ErrorKind::Constraint, err::RequiredNull,
                  "Il campo '" + after("failed: ") + "' non pu\xC3\xB2 contenere un valore Null perch\xC3\xA9 il campo \xC3\xA8 obbligatorio.");
        if (ext == SQLITE_CONSTRAINT_CHECK) {
            std::string name = after("failed: ");
            // The names tested below look like localdb:len:Column. Their first colon is at index
            // 7, so searching from 8 finds the second one, at 11 in this example, and the rest is
            // the column.
            auto colon = name.find(':', 8);
            std::string column = colon == std::string::npos ? name : name.substr(colon + 1);
            if (name.rfind("localdb:len:", 0) == 0)
                raise(ErrorKind::Constraint, err::FieldTooSmall,
                      "Il campo '" + column + "' \xC3\xA8 troppo piccolo per la quantit\xC3\xA0 di dati che si \xC3\xA8 tentato di aggiungere.");
            if (name.rfind("localdb:zlen:", 0) == 0)
                raise(ErrorKind::Constraint, err::ZeroLength, "Il campo '" + column + "' non pu\xC3\xB2 essere una stringa di lunghezza zero.");
            if (name.rfind("localdb:type:", 0) == 0)
                raise(ErrorKind::Conversion, err::ConversionError, "Errore di conversione del tipo di dati. (" + column + ")");
        }
        raise(ErrorKind::Constraint, err::DuplicateKey, "Vincolo della tabella non rispettato. (" + msg + ")");
    }
    case SQLITE_READONLY: raise(ErrorKind::ReadOnly, err::ReadOnly, "Impossibile aggiornare. Database o oggetto di sola lettura.");
    case SQLITE_BUSY:
    case SQLITE_LOCKED: raise(ErrorKind::Locked, err::Locked, "Impossibile aggiornare; attualmente bloccato. (" + msg + ")");
    case SQLITE_NOTADB: raise(ErrorKind::NotADatabase, err::UnrecognizedFormat, "Formato di database non riconosciuto '" + path + "'.");
    case SQLITE_CORRUPT:
        raise(ErrorKind::NotADatabase, err::Corrupt,
              "Impossibile aprire il database '" + path + "'. Potrebbe non essere un database riconosciuto dall'applicazione, oppure il file potrebbe essere danneggiato.");
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM: raise(ErrorKind::Io, err::DiskIo, "Errore del disco o della rete. (" + msg + ")");
    default: break;
    }
    // SQLite reports a missing table with its generic error code, so the message text is the one
    // thing that tells it from a syntax error.
    if (msg.rfind("no such table: ", 0) == 0)
        raise(ErrorKind::NotFound, err::NoSuchObject,
              "Il motore di database non trova la tabella o la query di input '" + after("no such table: ") + "'.");
    // The engine's own words stay as the detail, after a lead a person can read.
    raise(ErrorKind::Sql, err::SyntaxError, "Istruzione SQL non eseguibile. (" + msg + ")");
}

// An empty type accepts a table or a view. The two SQL texts are cached separately, and just the
// second has a ?2 to bind. Lengths are passed explicitly because a string_view need not end in a
// NUL.
bool Connection::objectExists(std::string_view name, std::string_view type) {
    std::string sql = type.empty()
        ? "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type IN ('table','view')"
        : "SELECT 1 FROM sqlite_schema WHERE name = ?1 COLLATE NOCASE AND type = ?2";
    CachedStatement s(prepare(sql));
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (!type.empty()) sqlite3_bind_text(s, 2, type.data(), static_cast<int>(type.size()), SQLITE_TRANSIENT);
    return step(s);
}

bool Connection::hasCatalogue() { return objectExists(kIndexCatalogue, "table"); }

void Connection::ensureCatalogue() {
    // The index catalogue stands for all three tables, which are created together. A read-only
    // connection is left without them, so readers have to ask hasCatalogue first.
    if (readOnly || hasCatalogue()) return;
    // NOCASE on the name columns makes Orders and ORDERS the same key. The value column has no
    // declared type, so a property keeps the storage class it was bound with.
    exec(std::string("CREATE TABLE IF NOT EXISTS ") + kIndexCatalogue +
         "(tbl TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE,"
         " physical TEXT NOT NULL UNIQUE COLLATE NOCASE, is_primary INTEGER NOT NULL DEFAULT 0,"
         " ignore_nulls INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (tbl, name));"
         "CREATE TABLE IF NOT EXISTS " + kPropertyCatalogue +
         "(tbl TEXT NOT NULL COLLATE NOCASE, kind TEXT NOT NULL, item TEXT NOT NULL COLLATE NOCASE,"
         " name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, value, UNIQUE (tbl, kind, item, name));"
         "CREATE TABLE IF NOT EXISTS " + kCounterCatalogue +
         "(tbl TEXT PRIMARY KEY COLLATE NOCASE, hw INTEGER NOT NULL);");
}

// Registry.
namespace {
std::mutex registryMutex;
// The map is built on first use, which avoids depending on the order of static initialization.
// Callers hold registryMutex while they touch it.
std::map<std::string, int>& registry() {
    static std::map<std::string, int> r;
    return r;
}
}  // namespace

// Resolves links and dot parts so that different spellings of one path share a key. If that fails,
// the path serves as given.
std::string registryKey(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
    return ec ? path : p.string();
}

void registerOpen(const std::string& key) {
    std::lock_guard lock(registryMutex);
    ++registry()[key];
}

// A file opened twice has a count of 2 and stays registered until the second close. The entry is
// erased at 0 because isRegistered tests for its presence and not for its count.
void unregisterOpen(const std::string& key) {
    std::lock_guard lock(registryMutex);
    auto it = registry().find(key);
    if (it != registry().end() && --it->second <= 0) registry().erase(it);
}

bool isRegistered(const std::string& key) {
    std::lock_guard lock(registryMutex);
    return registry().count(key) > 0;
}

}  // namespace localdb
