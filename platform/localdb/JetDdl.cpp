/*
 * Runs CREATE and DROP statements for tables and indexes on a SQLite connection, and offers the
 * same operations to callers that already hold a TableDef or Index. executeJetDdl splits the text
 * into tokens, reads them with Parser into those structures and hands them to createTable,
 * createIndex, dropTable or dropIndex. What the SQLite schema has no place for, such as the
 * primary flag, properties and counter values, lives in catalogue tables that have to change
 * together with the schema, so creating and dropping run inside Connection::atomically. Catalogue
 * rows are keyed by the table's stored spelling, which tableName looks up for an existing table.
 */
#include "platform/localdb/JetDdl.h"

#include <cctype>
#include <initializer_list>

#include "platform/core/AsciiCase.h"
#include "platform/core/NumberText.h"

namespace localdb {

namespace {

[[noreturn]] void syntax(std::string_view what) {
    raise(ErrorKind::Sql, err::DdlSyntax, "Errore di sintassi nell'istruzione " + std::string(what) + ".");
}

// A Name is a quoted or bracketed identifier, kept apart from Word so that a table written [TABLE]
// is not taken for a keyword. The text is held without its delimiters and with doubled quotes
// already undone.
struct Token {
    enum Kind { Word, Name, Number, String, Punct, End } kind;
    std::string text;
};

// Splits the whole statement without knowing its grammar: a character that starts no other token
// becomes a Punct, and the parser decides whether it fits. An unclosed quote or bracket raises at
// once, as it would swallow the rest of the text.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        // The cast matters: the ctype functions are undefined for negative values, which a plain
        // char gives for bytes from 0x80 up.
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isalpha(c) || c == '_' || c >= 0x80) {
            // Bytes from 0x80 up count as letters, so a UTF-8 name such as Città stays one word.
            // Digits may follow but not lead: T1 is one word, 1T is a number and then a word.
            std::size_t b = i;
            while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' ||
                                    static_cast<unsigned char>(s[i]) >= 0x80))
                ++i;
            out.push_back({Token::Word, std::string(s.substr(b, i - b))});
        } else if (std::isdigit(c)) {
            // Digits only. A sign or a decimal point becomes a Punct, so 1.5 arrives as three
            // tokens and the parser refuses it as a size.
            std::size_t b = i;
            while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
            out.push_back({Token::Number, std::string(s.substr(b, i - b))});
        } else if (c == '[' || c == '"' || c == '`') {
            char close = c == '[' ? ']' : static_cast<char>(c);
            std::string name;
            ++i;
            while (true) {
                if (i >= s.size()) syntax("the");
                if (s[i] == close) {
                    // A doubled quote stands for one quote inside the name: "a""b" gives a"b.
                    // Brackets have no such escape, so the first ] ends the name.
                    if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                        name += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += s[i++];
            }
            out.push_back({Token::Name, name});
        } else if (c == '\'') {
            std::string text;
            ++i;
            while (true) {
                if (i >= s.size()) syntax("the");
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            out.push_back({Token::String, text});
        } else {
            out.push_back({Token::Punct, std::string(1, static_cast<char>(c))});
            ++i;
        }
    }
    // The closing End token keeps the list from being empty, which peek relies on when it clamps
    // its index.
    out.push_back({Token::End, ""});
    return out;
}

// A cursor over the tokens. The accept methods move on only when they match and otherwise leave
// the position alone, so alternatives can be tried in turn; the expect methods raise a syntax
// error instead.
class Parser {
public:
    Parser(std::vector<Token> t, std::string_view what) : t_(std::move(t)), what_(what) {}
    // Looking past the end gives the End token again, so callers need no bounds check.
    const Token& peek(std::size_t ahead = 0) const { return t_[std::min(p_ + ahead, t_.size() - 1)]; }
    // The token is upper-cased but `w` is not, so keywords have to be passed in capitals.
    bool isWord(std::string_view w, std::size_t ahead = 0) const {
        return peek(ahead).kind == Token::Word && core::asciiUpper(peek(ahead).text) == w;
    }
    bool accept(std::string_view w) {
        if (!isWord(w)) return false;
        ++p_;
        return true;
    }
    void expect(std::string_view w) {
        if (!accept(w)) syntax(what_);
    }
    bool acceptPunct(char c) {
        if (peek().kind == Token::Punct && peek().text[0] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void expectPunct(char c) {
        if (!acceptPunct(c)) syntax(what_);
    }
    // Takes plain words as well as quoted names, without a list of reserved words: an unquoted
    // keyword in this position is read as a name.
    std::string name() {
        const Token& tk = peek();
        if (tk.kind != Token::Word && tk.kind != Token::Name) syntax(what_);
        ++p_;
        return tk.text;
    }
    // Reads a column size. The upper limit is tested before the cast, so a long run of digits
    // cannot overflow the 32-bit result; the lower limit is left to the caller.
    std::int32_t number() {
        if (peek().kind != Token::Number) syntax(what_);
        auto v = core::parseNumberStrict(t_[p_++].text);
        if (!v || *v > 255) syntax(what_);
        return static_cast<std::int32_t>(*v);
    }
    // Allows one semicolon and then nothing more, so a second statement after the first is refused
    // before anything has been executed.
    void end() {
        acceptPunct(';');
        if (peek().kind != Token::End) syntax(what_);
    }

private:
    std::vector<Token> t_;
    std::size_t p_ = 0;
    // A view, not a copy: the text must outlive the parser. The callers here pass string literals.
    std::string_view what_;
};

// Reads a name, a type and any NOT NULL or NULL that follow. It stops at the first token it does
// not know, and the caller then demands a comma or a closing parenthesis; that is how DEFAULT or
// PRIMARY KEY after a column ends in a syntax error.
Field parseColumn(Parser& p) {
    Field f;
    f.name = p.name();
    std::string type = core::asciiUpper(p.name());
    if (type == "TEXT" || type == "VARCHAR" || type == "CHAR" || type == "CHARACTER" || type == "STRING" ||
        type == "ALPHANUMERIC") {
        f.type = DataType::Text;
        // TEXT without a size gets the full 255, which is also the most that number() lets
        // through. TEXT(0) is refused below.
        f.size = 255;
        if (p.acceptPunct('(')) {
            f.size = p.number();
            if (f.size < 1) syntax("CREATE TABLE");
            p.expectPunct(')');
        }
    } else if (type == "MEMO" || type == "LONGTEXT" || type == "LONGCHAR" || type == "NOTE") {
        f.type = DataType::Memo;
    } else if (type == "LONG" || type == "INTEGER" || type == "INT" || type == "INTEGER4") {
        f.type = DataType::Long;
    } else if (type == "COUNTER" || type == "AUTOINCREMENT") {
        // A counter is a Long with an attribute. The attribute is what makes createTable add the
        // numbering trigger.
        f.type = DataType::Long;
        f.attributes |= attr::AutoIncrField;
    } else if (type == "BYTE" || type == "TINYINT" || type == "INTEGER1") {
        f.type = DataType::Byte;
    } else if (type == "SHORT" || type == "SMALLINT" || type == "INTEGER2") {
        f.type = DataType::Integer;
    } else if (type == "REAL" || type == "SINGLE" || type == "FLOAT4" || type == "IEEESINGLE") {
        f.type = DataType::Single;
    } else if (type == "DOUBLE" || type == "FLOAT" || type == "FLOAT8" || type == "NUMBER" || type == "IEEEDOUBLE") {
        f.type = DataType::Double;
    } else if (type == "YESNO" || type == "BIT" || type == "LOGICAL" || type == "BOOLEAN") {
        f.type = DataType::Boolean;
    } else {
        syntax("CREATE TABLE");
    }
    // The clauses may repeat, and the last one wins: NOT NULL NULL leaves the column not required.
    while (true) {
        if (p.accept("NOT")) {
            p.expect("NULL");
            f.required = true;
        } else if (p.accept("NULL")) {
            f.required = false;
        } else {
            break;
        }
    }
    return f;
}

// Turns a stored default into SQL. Text that parses as a number is written as one; anything else
// becomes a quoted literal after one matching pair of outer quotes is removed, so both abc and
// "abc" give DEFAULT 'abc'. An empty value means no default.
std::string defaultClause(const std::string& value) {
    if (value.empty()) return "";
    if (auto n = core::parseNumberStrict(value)) return " DEFAULT " + core::formatNumber(*n);
    std::string text = value;
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = text.substr(1, text.size() - 2);
    return " DEFAULT " + quoteText(text);
}

// Builds one column definition, with the type's limits written as CHECK constraints because SQLite
// does not enforce declared lengths or integer ranges itself. A required Text field City of size
// 50 gets NOT NULL, COLLATE NOCASE and a check that length("City") <= 50.
std::string columnSql(const Field& f) {
    std::string q = quoteIdent(f.name);
    std::string sql = q + " " + declaredTypeOf(f);
    if (f.required) sql += " NOT NULL";
    sql += defaultClause(f.defaultValue);
    // The constraint name carries the rule and the field, for example localdb:len:City, so a
    // failed check can be told apart by its name alone.
    auto check = [&](std::string_view kind, const std::string& condition) {
        sql += " CONSTRAINT " + quoteIdent(std::string("localdb:") + std::string(kind) + ":" + f.name) + " CHECK (" +
               condition + ")";
    };
    // Text and blobs sort after every number, so a range test refuses them; the cast refuses
    // fractions. Both let Null through, as NOT NULL is a rule of its own.
    auto integral = [&](const char* lo, const char* hi) {
        // For a Byte, 300 fails the range; 2.5 passes it but fails the second test, since its cast
        // gives 2.
        check("type", q + " BETWEEN " + lo + " AND " + hi + " AND " + q + " = CAST(" + q + " AS INTEGER)");
    };
    switch (f.type) {
    case DataType::Text:
    case DataType::Memo:
        // NOCASE makes comparisons ignore ASCII case, and indexes on the column inherit it: under
        // a unique index Rome and ROME are duplicates.
        sql += " COLLATE NOCASE";
        if (f.type == DataType::Text) check("len", "length(" + q + ") <= " + std::to_string(f.size > 0 ? f.size : 255));
        if (!f.allowZeroLength) check("zlen", q + " <> ''");
        break;
    // True is stored as -1, so a plain 1 is refused.
    case DataType::Boolean: check("type", q + " IN (-1, 0)"); break;
    case DataType::Byte: integral("0", "255"); break;
    case DataType::Integer: integral("-32768", "32767"); break;
    case DataType::Long: integral("-2147483648", "2147483647"); break;
    case DataType::Single:
    // The bounds are the largest finite doubles, which keeps out infinities as well as text and
    // blobs.
    case DataType::Double: check("type", q + " BETWEEN -1.7976931348623157e308 AND 1.7976931348623157e308"); break;
    }
    return sql;
}

// Numbers a counter column after each insert, from the highest number so far, kept in hw. With hw
// at 7, a row without a value gets 8; an explicit 20 is kept and lifts hw to 20; an explicit 5 is
// kept and leaves hw alone. Because hw does not go down when rows are deleted, their numbers are
// not given out again. The first statement adds the table's catalogue row if it is absent, as the
// other two need it.
std::string counterTrigger(const std::string& table, const std::string& column) {
    std::string t = quoteText(table), c = "NEW." + quoteIdent(column);
    std::string cat = kCounterCatalogue;
    return "CREATE TRIGGER " + quoteIdent("localdb:counter:" + table) + " AFTER INSERT ON " + quoteIdent(table) +
           " FOR EACH ROW BEGIN"
           " INSERT INTO " + cat + "(tbl, hw) SELECT " + t + ", 0 WHERE NOT EXISTS (SELECT 1 FROM " + cat +
           " WHERE tbl = " + t + ");"
           " UPDATE " + cat + " SET hw = CASE WHEN " + c + " IS NULL THEN hw + 1 WHEN " + c + " > hw THEN " + c +
           " ELSE hw END WHERE tbl = " + t + ";"
           " UPDATE " + quoteIdent(table) + " SET " + quoteIdent(column) + " = (SELECT hw FROM " + cat +
           " WHERE tbl = " + t + ") WHERE rowid = NEW.rowid AND " + c + " IS NULL;"
           " END";
}

// SQLITE_TRANSIENT makes SQLite copy the text, so it may be a temporary; the length is passed
// because a view need not end in a zero byte.
void bindText(sqlite3_stmt* s, int i, std::string_view text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A catalogue statement with text parameters.
void runWith(Connection& c, const std::string& sql, std::initializer_list<std::string_view> texts) {
    CachedStatement s(c.prepare(sql));
    int i = 0;
    for (std::string_view t : texts) bindText(s, ++i, t);
    c.run(s);
}

}  // namespace

// Finds a table whatever the ASCII case of the name and returns it as stored, or an empty string
// if there is none. Views do not count.
std::string tableName(Connection& c, std::string_view table) {
    CachedStatement s(c.prepare("SELECT name FROM sqlite_schema WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    bindText(s, 1, table);
    if (!c.step(s)) return "";
    return reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
}

void insertProperty(Connection& c, std::string_view table, char kind, std::string_view item, const Property& p) {
    if (p.name.empty()) raise(ErrorKind::Sql, err::InvalidArgument, "Argomento non valido.");
    CachedStatement exists(c.prepare(std::string("SELECT 1 FROM ") + kPropertyCatalogue +
                                     " WHERE tbl = ?1 AND kind = ?2 AND item = ?3 AND name = ?4"));
    std::string k(1, kind);
    bindText(exists, 1, table);
    bindText(exists, 2, k);
    bindText(exists, 3, item);
    bindText(exists, 4, p.name);
    if (c.step(exists))
        raise(ErrorKind::AlreadyExists, err::PropertyExists,
              "Impossibile aggiungere. Nell'insieme esiste gi\xC3\xA0 un oggetto con questo nome.");
    CachedStatement s(c.prepare(std::string("INSERT INTO ") + kPropertyCatalogue +
                                "(tbl, kind, item, name, type, value) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    bindText(s, 1, table);
    bindText(s, 2, k);
    bindText(s, 3, item);
    bindText(s, 4, p.name);
    sqlite3_bind_int(s, 5, p.type);
    bindValue(s, 6, p.value);
    c.run(s);
}

// Creates the table, then its counter trigger, indexes and properties. The name and the presence
// of fields are checked before anything is written; field names are checked while the SQL is
// built, before it is executed.
void createTable(Connection& c, const TableDef& def) {
    c.requireWritable();
    if (def.name.empty() || isInternalName(def.name)) raise(ErrorKind::Sql, err::InvalidArgument, "Argomento non valido.");
    if (c.objectExists(def.name, ""))
        raise(ErrorKind::AlreadyExists, err::TableExists, "La tabella '" + def.name + "' esiste gi\xC3\xA0.");
    if (def.fields.empty()) raise(ErrorKind::Sql, err::InvalidArgument, "Nessun campo definito: impossibile aggiungere la tabella.");
    c.ensureCatalogue();
    // createIndex enters atomically again from inside this block, so it has to allow nesting.
    c.atomically([&] {
        std::string sql = "CREATE TABLE " + quoteIdent(def.name) + " (";
        const Field* counter = nullptr;
        for (std::size_t i = 0; i < def.fields.size(); ++i) {
            const Field& f = def.fields[i];
            if (f.name.empty()) raise(ErrorKind::Sql, err::InvalidArgument, "Argomento non valido.");
            for (std::size_t j = 0; j < i; ++j)
                if (foldCase(def.fields[j].name) == foldCase(f.name)) syntax("CREATE TABLE");
            if (i) sql += ", ";
            sql += columnSql(f);
            // The counter catalogue keeps one number per table, so only the first counter field is
            // given the trigger.
            if ((f.attributes & attr::AutoIncrField) && !counter) counter = &f;
        }
        sql += ")";
        c.exec(sql);
        // Leftovers of an earlier table of that name.
        for (const char* cat : {kIndexCatalogue, kPropertyCatalogue, kCounterCatalogue})
            runWith(c, std::string("DELETE FROM ") + cat + " WHERE tbl = ?1", {def.name});
        if (counter) {
            runWith(c, std::string("INSERT INTO ") + kCounterCatalogue + "(tbl, hw) VALUES (?1, 0)", {def.name});
            c.exec(counterTrigger(def.name, counter->name));
        }
        // These must follow the clean-up above, which deletes by table name and would take their
        // new rows with it.
        for (const Index& index : def.indexes) createIndex(c, def.name, index);
        for (const Property& p : def.properties) insertProperty(c, def.name, 'T', "", p);
        for (const Field& f : def.fields)
            for (const Property& p : f.properties) insertProperty(c, def.name, 'F', f.name, p);
    });
}

// Lists a table's indexes by joining what SQLite reports with the catalogue. An unknown table
// gives an empty list rather than an error.
std::vector<IndexInfo> indexesOf(Connection& c, std::string_view table) {
    std::vector<IndexInfo> out;
    std::string real = tableName(c, table);
    if (real.empty()) return out;
    bool catalogue = c.hasCatalogue();
    sqlite3_stmt* list = nullptr;
    std::string sql = "SELECT name, \"unique\" FROM pragma_index_list(?1) ORDER BY seq DESC";
    // Creation order: index_list lists the newest first.
    CachedStatement s(c.prepare(sql));
    list = s.get();
    bindText(list, 1, real);
    // The list is read to its end before the loop below runs further statements for each index.
    std::vector<std::pair<std::string, bool>> physical;
    while (c.step(list))
        physical.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)), sqlite3_column_int(list, 1) != 0);
    for (auto& [name, unique] : physical) {
        // SQLite makes these itself for UNIQUE and PRIMARY KEY constraints in a table definition;
        // they cannot be dropped by name, so they are not shown.
        if (foldCase(name).rfind("sqlite_autoindex", 0) == 0) continue;
        IndexInfo info;
        info.physical = name;
        info.unique = unique;
        bool found = false;
        if (catalogue) {
            CachedStatement q(c.prepare(std::string("SELECT name, is_primary, ignore_nulls FROM ") + kIndexCatalogue +
                                        " WHERE physical = ?1"));
            bindText(q, 1, name);
            if (c.step(q)) {
                info.name = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                info.primary = sqlite3_column_int(q, 1) != 0;
                info.ignoreNulls = sqlite3_column_int(q, 2) != 0;
                found = true;
            }
        }
        // Without a catalogue row the name is derived from the physical one: Orders~ByDate on
        // table Orders gives ByDate, and a name without that prefix is kept whole. The primary and
        // ignoreNulls flags then keep their defaults.
        if (!found) {
            std::string prefix = foldCase(real) + "~";
            info.name = foldCase(name).rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
        }
        CachedStatement cols(c.prepare("SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
        bindText(cols, 1, name);
        while (c.step(cols)) {
            // SQLite gives a null name where the indexed column is the rowid or an expression, and
            // a null pointer must not reach the string constructor.
            const unsigned char* col = sqlite3_column_text(cols, 0);
            info.columns.emplace_back(col ? reinterpret_cast<const char*>(col) : "rowid");
        }
        out.push_back(std::move(info));
    }
    return out;
}

// Ignores case, and raises both for a missing index and for a missing table, since indexesOf
// returns nothing for the latter.
IndexInfo findIndex(Connection& c, std::string_view table, std::string_view name) {
    for (auto& info : indexesOf(c, table))
        if (foldCase(info.name) == foldCase(name)) return info;
    raise(ErrorKind::NotFound, err::ItemNotFound, "Elemento non trovato nell'insieme. (" + std::string(name) + ")");
}

void createIndex(Connection& c, std::string_view table, const Index& index) {
    c.requireWritable();
    std::string real = tableName(c, table);
    if (real.empty())
        raise(ErrorKind::NotFound, err::NoSuchObject,
              "Il motore di database non trova la tabella o la query di input '" + std::string(table) + "'.");
    if (index.name.empty() || index.fields.empty()) raise(ErrorKind::Sql, err::InvalidArgument, "Argomento non valido.");
    c.ensureCatalogue();
    // Both rules are checked here because SQLite knows neither: to it the index name is the
    // physical one, and a primary index is just another unique index.
    auto existing = indexesOf(c, real);
    for (auto& info : existing) {
        if (foldCase(info.name) == foldCase(index.name))
            raise(ErrorKind::AlreadyExists, err::IndexExists,
                  "La tabella '" + real + "' ha gi\xC3\xA0 un indice di nome '" + index.name + "'.");
        if (info.primary && index.primary) raise(ErrorKind::AlreadyExists, err::PrimaryKeyExists, "La chiave primaria esiste gi\xC3\xA0.");
    }
    // Index names in SQLite are shared by the whole database. The table prefix lets Orders and
    // Invoices each have an index ByDate.
    std::string physical = real + "~" + index.name;
    c.atomically([&] {
        // A primary index is made unique even if the caller did not ask for it.
        std::string sql = std::string("CREATE ") + (index.unique || index.primary ? "UNIQUE " : "") + "INDEX " +
                          quoteIdent(physical) + " ON " + quoteIdent(real) + " (";
        for (std::size_t i = 0; i < index.fields.size(); ++i) sql += (i ? ", " : "") + quoteIdent(index.fields[i].name);
        c.exec(sql + ")");
        // The SQLite index cannot hold the short name or the two flags; indexesOf reads them back
        // from this row by its physical name.
        CachedStatement s(c.prepare(std::string("INSERT INTO ") + kIndexCatalogue +
                                    "(tbl, name, physical, is_primary, ignore_nulls) VALUES (?1, ?2, ?3, ?4, ?5)"));
        bindText(s, 1, real);
        bindText(s, 2, index.name);
        bindText(s, 3, physical);
        sqlite3_bind_int(s, 4, index.primary ? 1 : 0);
        sqlite3_bind_int(s, 5, index.ignoreNulls ? 1 : 0);
        c.run(s);
        for (const Property& p : index.properties) insertProperty(c, real, 'I', index.name, p);
    });
}

void dropTable(Connection& c, std::string_view table) {
    c.requireWritable();
    std::string real = tableName(c, table);
    // An internal table is reported as missing, so the catalogue cannot be dropped through here.
    if (real.empty() || isInternalName(real))
        raise(ErrorKind::NotFound, err::TableNotFound, "La tabella '" + std::string(table) + "' non esiste.");
    c.atomically([&] {
        c.exec("DROP TABLE " + quoteIdent(real));
        // SQLite removes the table's indexes and triggers along with it, but the catalogue rows
        // have to be deleted by hand. A database may have no catalogue yet, and then the deletes
        // would fail.
        if (c.hasCatalogue())
            for (const char* cat : {kIndexCatalogue, kPropertyCatalogue, kCounterCatalogue})
                runWith(c, std::string("DELETE FROM ") + cat + " WHERE tbl = ?1", {real});
    });
}

void dropIndex(Connection& c, std::string_view table, std::string_view index) {
    c.requireWritable();
    // This raises if the table or index is missing, so the table name looked up next is not empty.
    IndexInfo info = findIndex(c, table, index);
    std::string real = tableName(c, table);
    c.atomically([&] {
        c.exec("DROP INDEX " + quoteIdent(info.physical));
        if (c.hasCatalogue()) {
            // Rows are matched by the names found above, not by the caller's text, whose case may
            // differ from what was stored.
            runWith(c, std::string("DELETE FROM ") + kIndexCatalogue + " WHERE physical = ?1", {info.physical});
            runWith(c, std::string("DELETE FROM ") + kPropertyCatalogue + " WHERE tbl = ?1 AND kind = 'I' AND item = ?2",
                    {real, info.name});
        }
    });
}

// Returns true once a statement has been carried out, and false for one it does not handle, such
// as SELECT or CREATE VIEW, which is left to the caller. A statement it does recognise but cannot
// parse raises instead.
bool executeJetDdl(Connection& c, std::string_view sql) {
    // The first three words decide; only DDL is tokenized.
    std::vector<std::string> words;
    for (std::size_t i = 0; words.size() < 3;) {
        while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
        std::size_t b = i;
        while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i]))) ++i;
        // Stops at the first character that is no letter, as in DROP TABLE [x], where only two
        // words are found.
        if (b == i) break;
        words.push_back(core::asciiUpper(std::string(sql.substr(b, i - b))));
    }
    // Pads with empty strings, so the tests below can read all three words even of an empty
    // statement.
    words.resize(3);
    if (words[0] != "CREATE" && words[0] != "DROP") return false;
    auto word = [&](std::size_t i) { return words[i]; };
    auto tokens = tokenize(sql);
    if (word(0) == "CREATE" && word(1) == "TABLE") {
        Parser p(std::move(tokens), "CREATE TABLE");
        p.expect("CREATE");
        p.expect("TABLE");
        TableDef def;
        def.name = p.name();
        p.expectPunct('(');
        do {
            def.fields.push_back(parseColumn(p));
        } while (p.acceptPunct(','));
        p.expectPunct(')');
        p.end();
        // The whole text has been parsed by now, so a syntax error leaves the database untouched.
        createTable(c, def);
        return true;
    }
    if (word(0) == "CREATE" && (word(1) == "INDEX" || (word(1) == "UNIQUE" && word(2) == "INDEX"))) {
        Parser p(std::move(tokens), "CREATE INDEX");
        p.expect("CREATE");
        Index index;
        index.unique = p.accept("UNIQUE");
        p.expect("INDEX");
        index.name = p.name();
        p.expect("ON");
        std::string table = p.name();
        p.expectPunct('(');
        do {
            // The type is only a filler: createIndex uses nothing but the field's name.
            index.fields.push_back({p.name(), DataType::Text});
            p.accept("ASC");
            // ASC is the default order and can be skipped, but DESC is refused rather than
            // silently ignored. A column written [DESC] is a Name and does not trip this test.
            if (p.isWord("DESC")) syntax("CREATE INDEX");
        } while (p.acceptPunct(','));
        p.expectPunct(')');
        // PRIMARY is the one option accepted after WITH; any other word is a syntax error.
        if (p.accept("WITH")) {
            p.expect("PRIMARY");
            index.primary = true;
        }
        p.end();
        createIndex(c, table, index);
        return true;
    }
    if (word(0) == "DROP" && word(1) == "TABLE") {
        Parser p(std::move(tokens), "DROP TABLE");
        p.expect("DROP");
        p.expect("TABLE");
        std::string table = p.name();
        p.end();
        dropTable(c, table);
        return true;
    }
    if (word(0) == "DROP" && word(1) == "INDEX") {
        Parser p(std::move(tokens), "DROP INDEX");
        p.expect("DROP");
        p.expect("INDEX");
        std::string index = p.name();
        p.expect("ON");
        std::string table = p.name();
        p.end();
        dropIndex(c, table, index);
        return true;
    }
    return false;
}

}  // namespace localdb
