/*
 * Implements record sets over SQLite in two ways that share one RecordsetState. Queries are read
 * whole into rows by materialize and walked by position through landMaterialized; a table record
 * set keeps no rows and runs a one-row SELECT through landTable for each move and seek. Writing is
 * common to both: addNew or edit sets the mode, setField collects converted values in pending, and
 * update turns them into one INSERT or UPDATE. Copies of a Recordset share the state, so moving or
 * closing one does the same to the others.
 */
#include <cctype>
#include <optional>

#include "platform/localdb/Connection.h"
#include "platform/localdb/JetDdl.h"
#include "platform/localdb/LocalDb.h"

namespace localdb {

using core::Variant;

// A column of the result. Reads go by name and writes by base, which differ under an alias: SELECT
// A AS B gives the name B and the base A.
struct RsColumn {
    std::string name;
    ColumnType type;
    std::string base;  // column of the base table it writes to; empty: not updatable
};

// The state behind a Recordset and its copies. rows, rowids and pos serve the sets read at open,
// index and keyCols the table cursor; the current row is described by the same fields for both.
struct RecordsetState {
    std::shared_ptr<Connection> conn;
    RecordsetType type = RecordsetType::ForwardOnly;
    bool open = true;
    std::vector<RsColumn> cols;

    // Result rows read at open (forward-only, snapshot, dynaset).
    std::vector<std::vector<Variant>> rows;
    // Runs parallel to rows and is filled only when the query was read with its rowid;
    // landMaterialized and update rely on both having the same length.
    std::vector<sqlite3_int64> rowids;
    std::size_t pos = 0;

    // Base table for writes (dynaset, table).
    std::string table;
    // True for a table record set on a writable connection and for a dynaset whose query could be
    // read with a rowid; addNew and edit refuse to start without it.
    bool updatable = false;
    std::string refreshSql;  // dynaset: the row read afresh by rowid

    // Current row.
    bool hasCurrent = false;
    // The dynaset row at pos is gone from the table. hasCurrent stays true, so eof() is false and
    // moveNext can step over the row, while field and edit raise.
    bool deleted = false;
    sqlite3_int64 rowid = 0;
    std::vector<Variant> current;

    // Table cursor.
    std::optional<IndexInfo> index;
    // Positions in cols of the index columns, in index order; tableNext takes the key of the
    // current row through them.
    std::vector<int> keyCols;
    bool noMatch = false;

    enum class Mode { None, Edit, Add } mode = Mode::None;
    // One slot for each column while a mode is active. An empty slot is a field that was not set
    // and stays out of the statement; a slot holding Null writes Null.
    std::vector<std::optional<Variant>> pending;
    // The last insert and the columns it names, kept for rows that set the same columns.
    std::vector<bool> insertColumns;
    sqlite3_stmt* insert = nullptr;
    std::vector<bool> setColumns;  // scratch buffers of update()
    std::vector<const Variant*> values;

    // Raises ObjectClosed once the record set or its connection is closed, so a closed Database
    // also ends the record sets opened on it.
    Connection& live() const {
        if (!open || !conn || !conn->open()) raiseClosed();
        return *conn;
    }
    // An exact match wins over one without case, so two columns whose names differ only in case
    // can both be reached. Among equal names the first column is taken.
    int column(std::string_view name) const {
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (cols[i].name == name) return static_cast<int>(i);
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const std::string& n = cols[i].name;
            if (n.size() != name.size()) continue;
            std::size_t k = 0;
            // Setting bit 0x20 makes the two cases of a letter equal, but it also joins pairs such
            // as [ and {, hence the test that the character is a letter.
            while (k < n.size() && (n[k] == name[k] || ((n[k] | 0x20) == (name[k] | 0x20) && std::isalpha(static_cast<unsigned char>(n[k])))))
                ++k;
            if (k == n.size()) return static_cast<int>(i);
        }
        raise(ErrorKind::NotFound, err::ItemNotFound, "Elemento non trovato nell'insieme. (" + std::string(name) + ")");
    }
    void checkColumn(int index) const {
        if (index < 0 || index >= static_cast<int>(cols.size()))
            raise(ErrorKind::NotFound, err::ItemNotFound, "Elemento non trovato nell'insieme.");
    }
    void addColumn(RsColumn c) { cols.push_back(std::move(c)); }
};

namespace {

[[noreturn]] void noCurrent() { raise(ErrorKind::NoCurrentRecord, err::NoCurrentRecord, "Nessun record corrente."); }
[[noreturn]] void readOnlySet() { raise(ErrorKind::ReadOnly, err::ReadOnly, "Impossibile aggiornare. Database o oggetto di sola lettura."); }

// A source that is one name (bare, [bracketed] or "quoted") rather than a statement.
std::optional<std::string> sourceName(std::string_view source) {
    std::size_t b = 0, e = source.size();
    while (b < e && std::isspace(static_cast<unsigned char>(source[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(source[e - 1]))) --e;
    std::string_view s = source.substr(b, e - b);
    // Comes before the search for blanks, so that [Order Lines] counts as one name in spite of its
    // space.
    if (s.size() >= 2 && ((s.front() == '[' && s.back() == ']') || (s.front() == '"' && s.back() == '"')))
        return std::string(s.substr(1, s.size() - 2));
    // Outside brackets or quotes, one of these characters marks the source as a statement.
    for (char ch : s)
        if (std::isspace(static_cast<unsigned char>(ch)) || ch == '(' || ch == ',' || ch == ';') return std::nullopt;
    if (s.empty()) return std::nullopt;
    return std::string(s);
}

// Reads as many values as cols has entries, so cols must be complete before the first row. first
// is 1 where a rowid stands in front of the columns.
void readRow(sqlite3_stmt* stmt, int first, RecordsetState& st, std::vector<Variant>& out) {
    out.clear();
    out.reserve(st.cols.size());
    for (std::size_t i = 0; i < st.cols.size(); ++i) out.push_back(readColumn(stmt, first + static_cast<int>(i), st.cols[i].type));
}

// Runs a prepared query and keeps its rows; with `withRowid` the first column is the rowid.
void materialize(Connection& c, sqlite3_stmt* stmt, RecordsetState& st, bool withRowid) {
    int first = withRowid ? 1 : 0;
    int n = sqlite3_column_count(stmt);
    for (int i = first; i < n; ++i) {
        RsColumn col;
        col.name = sqlite3_column_name(stmt, i);
        col.type = columnTypeOf(stmt, i);
        if (withRowid) {
            // st.table must be set before this runs. Only a column that comes straight from that
            // table gets a base; an expression or a column of another table stays without one, and
            // setField refuses it.
            const char* table = sqlite3_column_table_name(stmt, i);
            const char* origin = sqlite3_column_origin_name(stmt, i);
            if (table && origin && foldCase(table) == foldCase(st.table)) col.base = origin;
        }
        st.addColumn(std::move(col));
    }
    while (c.step(stmt)) {
        if (withRowid) st.rowids.push_back(sqlite3_column_int64(stmt, 0));
        st.rows.emplace_back();
        readRow(stmt, first, st, st.rows.back());
    }
}

// Makes the row at pos the current one, or leaves none when pos is past the end. For an updatable
// set with a refreshSql it then reads the row again by rowid, so changes made since the open show
// up.
void landMaterialized(RecordsetState& st) {
    st.deleted = false;
    st.hasCurrent = st.pos < st.rows.size();
    if (!st.hasCurrent) return;
    st.current = st.rows[st.pos];
    if (st.updatable) {
        st.rowid = st.rowids[st.pos];
        if (st.refreshSql.empty()) return;
        Connection& c = st.live();
        CachedStatement s(c.prepare(st.refreshSql));
        sqlite3_bind_int64(s, 1, st.rowid);
        if (!c.step(s)) {
            // The row was deleted after the open: it keeps its place in rows, so the positions of
            // the others do not shift.
            st.deleted = true;
            return;
        }
        // refreshSql names only the columns with a base, in the order of cols, so k counts those
        // alone. The other columns keep the value they had at the open.
        int k = 0;
        for (std::size_t i = 0; i < st.cols.size(); ++i)
            if (!st.cols[i].base.empty()) st.current[i] = readColumn(s, k++, st.cols[i].type);
        st.rows[st.pos] = st.current;
    }
}

// Table cursor: order, conditions and the row they find.
std::string orderBy(const RecordsetState& st) {
    // rowid comes last to give rows with equal keys a fixed order, which tableNext needs to step
    // through duplicates. An index on A and B gives ORDER BY A, B, rowid LIMIT 1.
    std::string o = " ORDER BY ";
    if (st.index)
        for (const std::string& col : st.index->columns) o += quoteIdent(col) + ", ";
    return o + "rowid LIMIT 1";
}

// Moves the table cursor to the first row, in the current order, that meets the condition. The
// values in binds must follow the order of the question marks in where. Without a match hasCurrent
// turns false, while rowid and current keep their old values.
void landTable(RecordsetState& st, const std::string& where, const std::vector<Variant>& binds) {
    Connection& c = st.live();
    std::string sql = "SELECT rowid, * FROM " + quoteIdent(st.table) + (where.empty() ? "" : " WHERE " + where) + orderBy(st);
    CachedStatement s(c.prepare(sql));
    for (std::size_t i = 0; i < binds.size(); ++i) bindValue(s, static_cast<int>(i) + 1, binds[i]);
    st.deleted = false;
    st.hasCurrent = c.step(s);
    if (st.hasCurrent) {
        st.rowid = sqlite3_column_int64(s, 0);
        readRow(s, 1, st, st.current);
    }
}

// Rows after (or, with `orEqual`, at) the key `keys` + rowid in index order; Nulls come first.
std::string afterCondition(const std::vector<std::string>& cols, const std::vector<Variant>& keys, bool orEqual,
                           std::vector<Variant>& binds) {
    // Builds the condition for keyset paging. Without Nulls a row comparison is enough: for the
    // columns A, rowid and the keys 5, 12 it gives (A, rowid) > (?, ?), which covers the later
    // rows with A = 5 as well as those with a greater A.
    bool anyNull = false;
    for (const Variant& k : keys) anyNull = anyNull || k.isNull() || k.isEmpty();
    if (!anyNull) {
        std::string l = "(", r = "(";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            l += (i ? ", " : "") + quoteIdent(cols[i]);
            r += i ? ", ?" : "?";
            binds.push_back(keys[i]);
        }
        return l + ") " + (orEqual ? ">=" : ">") + " " + r + ")";
    }
    // A comparison with Null is never true in SQL, so the order is spelled out key by key. For A,
    // B, rowid with the keys 5, Null, 12 it gives (A > ?) OR (A = ? AND B IS NOT NULL) OR (A = ?
    // AND B IS NULL AND rowid > ?), with 5, 5, 5, 12 bound in that order.
    std::string cond;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string term;
        for (std::size_t j = 0; j < i; ++j) {
            bool null = keys[j].isNull() || keys[j].isEmpty();
            term += quoteIdent(cols[j]) + (null ? " IS NULL" : " = ?") + " AND ";
            if (!null) binds.push_back(keys[j]);
        }
        bool null = keys[i].isNull() || keys[i].isEmpty();
        bool last = i + 1 == keys.size();
        if (null) {
            // Null sorts lowest, so at or above Null takes in any value, hence the constant 1;
            // strictly above it lies each value that is not Null.
            term += last && orEqual ? "1" : quoteIdent(cols[i]) + " IS NOT NULL";
        } else {
            term += quoteIdent(cols[i]) + (last && orEqual ? " >= ?" : " > ?");
            binds.push_back(keys[i]);
        }
        cond += (cond.empty() ? "(" : " OR (") + term + ")";
    }
    return cond;
}

void tableFirst(RecordsetState& st) { landTable(st, "", {}); }

// Finds the successor from the key and rowid of the current row as last read, not from a kept
// cursor. The step therefore works even when another handle has deleted that row in the meantime.
void tableNext(RecordsetState& st) {
    std::vector<Variant> binds;
    if (!st.index) {
        binds.push_back(Variant(static_cast<long long>(st.rowid)));
        landTable(st, "rowid > ?", binds);
        return;
    }
    std::vector<std::string> cols = st.index->columns;
    // The rowid joins the keys as the last column, matching orderBy; without it the step would
    // skip the remaining rows with the same index key.
    cols.push_back("rowid");
    std::vector<Variant> keys;
    for (int k : st.keyCols) keys.push_back(st.current[static_cast<std::size_t>(k)]);
    keys.push_back(Variant(static_cast<long long>(st.rowid)));
    std::string where = afterCondition(cols, keys, false, binds);
    landTable(st, where, binds);
}

// Brings a key to the form the conditions expect: True becomes -1 and False 0, and Empty becomes
// Null, because the = branch of seek tests for Null alone.
Variant seekKey(const Variant& v) {
    if (v.kind() == Variant::Kind::Boolean) return Variant(static_cast<long long>(v.boolean() ? -1 : 0));
    if (v.isEmpty()) return Variant::null();
    return v;
}

}  // namespace

// Opens by type. A table record set takes a bare name and starts on its first row in rowid order.
// A dynaset on a writable connection is first tried with a rowid in front of its columns; whatever
// does not come out updatable is read by the plain route further down.
Recordset Database::openRecordset(std::string_view source, RecordsetType type) {
    Connection& c = live();
    auto st = std::make_shared<RecordsetState>();
    st->conn = conn_;
    st->type = type;
    auto name = sourceName(source);
    if (type == RecordsetType::Table) {
        if (!name) raise(ErrorKind::Sql, err::InvalidOperation, "Operazione non valida.");
        st->table = tableName(c, *name);
        // An internal table is reported as missing, just like a name that does not exist.
        if (st->table.empty() || isInternalName(st->table))
            raise(ErrorKind::NotFound, err::NoSuchObject,
                  "Il motore di database non trova la tabella o la query di input '" + *name + "'.");
        // LIMIT 0 because only the column names and types are wanted; tableFirst reads the first
        // row afterwards.
        CachedStatement s(c.prepare("SELECT * FROM " + quoteIdent(st->table) + " LIMIT 0"));
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            const char* origin = sqlite3_column_origin_name(s, i);
            st->addColumn({sqlite3_column_name(s, i), columnTypeOf(s, i), origin ? origin : sqlite3_column_name(s, i)});
        }
        st->updatable = !c.readOnly;
        tableFirst(*st);
        Recordset rs;
        rs.state_ = st;
        return rs;
    }
    std::string sql = name ? "SELECT * FROM " + quoteIdent(*name) : std::string(source);
    if (type == RecordsetType::Dynaset && !c.readOnly) {
        // Updatable when the rows come from one table: read each row's rowid with it.
        std::string withRowid;
        std::string base;
        if (name) {
            base = tableName(c, *name);
            if (!base.empty()) withRowid = "SELECT rowid, * FROM " + quoteIdent(base);
        } else {
            std::size_t i = 0;
            while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
            std::string word;
            for (std::size_t j = i; j < sql.size() && std::isalpha(static_cast<unsigned char>(sql[j])); ++j)
                word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[j])));
            std::size_t after = i + word.size();
            std::string rest = sql.substr(after);
            std::string next;
            for (std::size_t j = rest.find_first_not_of(" \t\r\n"); j != std::string::npos && j < rest.size() &&
                                                                    std::isalpha(static_cast<unsigned char>(rest[j]));
                 ++j)
                next += static_cast<char>(std::toupper(static_cast<unsigned char>(rest[j])));
            // Puts the rowid in as the first column: SELECT A FROM T becomes SELECT rowid AS
            // localdb_rowid, A FROM T. After DISTINCT the rowid would make each row different, and
            // after ALL or TOP the word would no longer follow SELECT, so these are left to the
            // plain route.
            if (word == "SELECT" && next != "DISTINCT" && next != "ALL" && next != "TOP")
                withRowid = sql.substr(0, after) + " rowid AS localdb_rowid," + rest;
        }
        if (!withRowid.empty()) {
            sqlite3_stmt* stmt = nullptr;
            const char* tail = nullptr;
            // A failure here is not reported, as the changed text may be refused where the
            // original is valid. updatable then stays false, and the original is prepared below,
            // where its own errors are raised.
            if (sqlite3_prepare_v2(c.db, withRowid.c_str(), -1, &stmt, &tail) == SQLITE_OK && stmt &&
                std::string_view(tail).find_first_not_of(" \t\r\n;") == std::string_view::npos) {
                const char* t = sqlite3_column_table_name(stmt, 0);
                if (t && sqlite3_column_count(stmt) > 1) {
                    // table must be set before materialize, which compares the origin of each
                    // column with it.
                    st->table = t;
                    st->updatable = true;
                    try {
                        materialize(c, stmt, *st, true);
                    } catch (...) {
                        sqlite3_finalize(stmt);
                        throw;
                    }
                }
            }
            // Also reached with a null statement after a failed prepare, which sqlite3_finalize
            // accepts.
            sqlite3_finalize(stmt);
        }
        if (st->updatable) {
            std::string cols;
            // Same filter and order as the loop in landMaterialized that reads the values back;
            // the two must change together.
            for (const RsColumn& col : st->cols)
                if (!col.base.empty()) cols += (cols.empty() ? "" : ", ") + quoteIdent(col.base);
            if (!cols.empty()) st->refreshSql = "SELECT " + cols + " FROM " + quoteIdent(st->table) + " WHERE rowid = ?1";
        }
    }
    if (!st->updatable) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(c.db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
        if (rc != SQLITE_OK) c.fail(rc);
        // A successful prepare without a statement means that the text held only blanks or
        // comments.
        if (!stmt) raise(ErrorKind::Sql, err::SyntaxError, "Istruzione SQL non valida.");
        try {
            // SQLite compiles just the first statement and leaves tail at the rest. Blanks and
            // semicolons may follow; anything else raises instead of being dropped in silence.
            for (; tail && *tail; ++tail)
                if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
                    raise(ErrorKind::Sql, err::TrailingText, "Trovati caratteri dopo la fine dell'istruzione SQL.");
            // Checked before the first step, so a statement that writes is refused without taking
            // effect.
            if (!sqlite3_stmt_readonly(stmt)) raise(ErrorKind::Sql, err::InvalidOperation, "Operazione non valida.");
            materialize(c, stmt, *st, false);
        } catch (...) {
            sqlite3_finalize(stmt);
            throw;
        }
        sqlite3_finalize(stmt);
    }
    landMaterialized(*st);
    Recordset rs;
    rs.state_ = st;
    return rs;
}

// Binds the values by position and reads the rows at once. These sets are never updatable, since
// materialize runs without a rowid.
Recordset Database::openRecordset(std::string_view sql, const std::vector<Variant>& params, RecordsetType type) {
    Connection& c = live();
    if (type != RecordsetType::ForwardOnly && type != RecordsetType::Snapshot)
        raise(ErrorKind::Sql, err::InvalidOperation, "Operazione non valida.");
    auto st = std::make_shared<RecordsetState>();
    st->conn = conn_;
    st->type = type;
    CachedStatement s(c.prepare(std::string(sql)));
    // The counts must be equal: SQLite would take a parameter left unbound as Null without any
    // error.
    if (!sqlite3_stmt_readonly(s) || sqlite3_bind_parameter_count(s) != static_cast<int>(params.size()))
        raise(ErrorKind::Sql, err::InvalidOperation, "Operazione non valida.");
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(s, static_cast<int>(i) + 1, params[i], true);
    materialize(c, s, *st, false);
    landMaterialized(*st);
    Recordset rs;
    rs.state_ = st;
    return rs;
}

namespace {
// Entry check of the methods below except isOpen: a default-constructed Recordset has no state and
// raises the same error as a closed one.
RecordsetState& liveState(const std::shared_ptr<RecordsetState>& st) {
    if (!st) raiseClosed();
    st->live();
    return *st;
}
}  // namespace

bool Recordset::isOpen() const { return state_ && state_->open && state_->conn && state_->conn->open(); }

bool Recordset::eof() const { return !liveState(state_).hasCurrent; }

// Moving drops a pending edit or add without writing it. A move past the last row leaves eof()
// true, and a further one raises.
void Recordset::moveNext() {
    RecordsetState& st = liveState(state_);
    if (!st.hasCurrent) noCurrent();
    st.mode = RecordsetState::Mode::None;
    if (st.type == RecordsetType::Table) {
        tableNext(st);
    } else {
        ++st.pos;
        landMaterialized(st);
    }
}

// Ends the set for its copies too and frees the rows read at open. A second close raises, because
// the entry check finds the set closed.
void Recordset::close() {
    RecordsetState& st = liveState(state_);
    st.open = false;
    st.rows.clear();
    st.rowids.clear();
    st.current.clear();
}

int Recordset::fieldCount() const { return static_cast<int>(liveState(state_).cols.size()); }

std::string Recordset::fieldName(int index) const {
    RecordsetState& st = liveState(state_);
    st.checkColumn(index);
    return st.cols[static_cast<std::size_t>(index)].name;
}

Variant Recordset::field(std::string_view name) const { return field(liveState(state_).column(name)); }

Variant Recordset::field(int index) const {
    RecordsetState& st = liveState(state_);
    st.checkColumn(index);
    auto i = static_cast<std::size_t>(index);
    // During an edit or add the values set so far are read back first. An unset field then reads
    // as Null in a new row and as the current row's value in an edit.
    if (st.mode != RecordsetState::Mode::None && st.pending[i]) return *st.pending[i];
    if (st.mode == RecordsetState::Mode::Add) return Variant::null();
    if (!st.hasCurrent) noCurrent();
    if (st.deleted) raise(ErrorKind::NoCurrentRecord, err::RecordDeleted, "Il record \xC3\xA8 stato eliminato.");
    return st.current[i];
}

// Needs no current row, so it also works on an empty set. Calling it again starts afresh and
// discards the values set before.
void Recordset::addNew() {
    RecordsetState& st = liveState(state_);
    if (!st.updatable) readOnlySet();
    st.conn->requireWritable();
    st.mode = RecordsetState::Mode::Add;
    st.pending.assign(st.cols.size(), std::nullopt);
}

void Recordset::edit() {
    RecordsetState& st = liveState(state_);
    if (!st.updatable) readOnlySet();
    st.conn->requireWritable();
    if (!st.hasCurrent) noCurrent();
    if (st.deleted) raise(ErrorKind::NoCurrentRecord, err::RecordDeleted, "Il record \xC3\xA8 stato eliminato.");
    st.mode = RecordsetState::Mode::Edit;
    st.pending.assign(st.cols.size(), std::nullopt);
}

void Recordset::setField(std::string_view name, const Variant& value) { setField(liveState(state_).column(name), value); }

void Recordset::setField(int index, const Variant& value) {
    RecordsetState& st = liveState(state_);
    st.checkColumn(index);
    if (st.mode == RecordsetState::Mode::None) {
        if (!st.updatable) readOnlySet();
        raise(ErrorKind::Sql, err::UpdateWithoutEdit, "Update o CancelUpdate senza AddNew o Edit.");
    }
    const RsColumn& col = st.cols[static_cast<std::size_t>(index)];
    if (col.base.empty()) raise(ErrorKind::ReadOnly, err::FieldNotUpdatable, "Impossibile aggiornare il campo.");
    // Converted here rather than in update, so a value that does not fit raises at the field
    // concerned and the slot keeps what it held.
    st.pending[static_cast<std::size_t>(index)] = convertForColumn(value, col.type, col.name);
}

void Recordset::cancelUpdate() {
    RecordsetState& st = liveState(state_);
    if (st.mode == RecordsetState::Mode::None)
        raise(ErrorKind::Sql, err::UpdateWithoutEdit, "Update o CancelUpdate senza AddNew o Edit.");
    st.mode = RecordsetState::Mode::None;
    st.pending.clear();
}

// Writes the pending values as one statement. mode and pending are reset only after the statement
// has run, so when it raises, the edit or add is still open and can be corrected and repeated, or
// cancelled.
void Recordset::update() {
    RecordsetState& st = liveState(state_);
    Connection& c = *st.conn;
    if (st.mode == RecordsetState::Mode::None)
        raise(ErrorKind::Sql, err::UpdateWithoutEdit, "Update o CancelUpdate senza AddNew o Edit.");
    c.requireWritable();
    // Holds pointers into pending, so pending must stay untouched until the values are bound.
    std::vector<const Variant*>& values = st.values;
    values.clear();
    sqlite3_stmt* stmt = nullptr;
    if (st.mode == RecordsetState::Mode::Add) {
        std::vector<bool>& set = st.setColumns;
        set.assign(st.cols.size(), false);
        for (std::size_t i = 0; i < st.cols.size(); ++i) {
            set[i] = st.pending[i].has_value();
            if (set[i]) values.push_back(&*st.pending[i]);
        }
        // Rows that set the same columns share the INSERT, which saves building its text each
        // time; another set of columns needs a new one. A row with no field set becomes DEFAULT
        // VALUES.
        if (!st.insert || set != st.insertColumns) {
            std::string names, marks;
            for (std::size_t i = 0; i < st.cols.size(); ++i) {
                if (!set[i]) continue;
                names += (names.empty() ? "" : ", ") + quoteIdent(st.cols[i].base);
                marks += marks.empty() ? "?" : ", ?";
            }
            st.insert = c.prepare("INSERT INTO " + quoteIdent(st.table) +
                                  (names.empty() ? std::string(" DEFAULT VALUES") : " (" + names + ") VALUES (" + marks + ")"));
            st.insertColumns = set;
        }
        stmt = st.insert;
    } else {
        std::string sets;
        for (std::size_t i = 0; i < st.cols.size(); ++i) {
            if (!st.pending[i]) continue;
            sets += (sets.empty() ? "" : ", ") + quoteIdent(st.cols[i].base) + " = ?";
            values.push_back(&*st.pending[i]);
        }
        // An edit that set nothing ends here without touching the file.
        if (sets.empty()) {
            st.mode = RecordsetState::Mode::None;
            return;
        }
        stmt = c.prepare("UPDATE " + quoteIdent(st.table) + " SET " + sets + " WHERE rowid = ?");
    }
    {
        // The block ends the use of the statement before the row is read again below.
        CachedStatement s(stmt);
        int n = 0;
        for (const Variant* v : values) bindValue(s, ++n, *v, true);
        // The rowid is the last parameter: with two fields set, the values take 1 and 2 and the
        // rowid 3.
        if (st.mode == RecordsetState::Mode::Edit) sqlite3_bind_int64(s, ++n, st.rowid);
        c.run(s);
    }
    bool added = st.mode == RecordsetState::Mode::Add;
    st.mode = RecordsetState::Mode::None;
    st.pending.clear();
    if (st.type == RecordsetType::Table) {
        // The edited row is read again by its rowid. If the edit changed an index column, the next
        // moveNext goes on from the new key. After an add the cursor stays where it was.
        if (!added && st.hasCurrent) {
            std::vector<Variant> binds{Variant(static_cast<long long>(st.rowid))};
            auto saved = st.index;
            st.index.reset();
            landTable(st, "rowid = ?", binds);
            st.index = saved;
        }
        return;
    }
    if (added) {
        // Added rows join the end of the dynaset.
        st.rowids.push_back(sqlite3_last_insert_rowid(c.db));
        st.rows.emplace_back(st.cols.size(), Variant::null());
        // Landing on the new row once fills it from the table, with defaults and counter values
        // that were never set here; then pos goes back and its row is landed on again.
        std::size_t keep = st.pos;
        st.pos = st.rows.size() - 1;
        landMaterialized(st);
        st.pos = keep;
        landMaterialized(st);
    } else {
        landMaterialized(st);
    }
}

// The index is looked up before anything changes, so an unknown name leaves the old index and row
// in place. Otherwise the cursor goes to the first row of the new order.
void Recordset::setIndex(std::string_view indexName) {
    RecordsetState& st = liveState(state_);
    if (st.type != RecordsetType::Table)
        raise(ErrorKind::Sql, err::NotSupported, "Operazione non supportata per questo tipo di oggetto.");
    IndexInfo info = findIndex(*st.conn, st.table, indexName);
    st.keyCols.clear();
    for (const std::string& col : info.columns) st.keyCols.push_back(st.column(col));
    st.index = std::move(info);
    st.mode = RecordsetState::Mode::None;
    tableFirst(st);
}

// Needs setIndex first. Fewer keys than index columns are allowed and compare the leading ones: on
// an index over A, B, C the keys 1, 2 with = find the first row with A = 1 and B = 2. When nothing
// is found there is no current row, so field and moveNext raise until the next successful seek or
// setIndex.
void Recordset::seek(std::string_view comparison, const std::vector<Variant>& keys) {
    RecordsetState& st = liveState(state_);
    if (st.type != RecordsetType::Table)
        raise(ErrorKind::Sql, err::NotSupported, "Operazione non supportata per questo tipo di oggetto.");
    if (!st.index) raise(ErrorKind::Sql, err::NoCurrentIndex, "Operazione non valida senza un indice corrente.");
    if (keys.empty() || keys.size() > st.index->columns.size())
        raise(ErrorKind::Sql, err::InvalidArgument, "Argomento non valido.");
    st.mode = RecordsetState::Mode::None;
    std::vector<Variant> k;
    for (const Variant& v : keys) k.push_back(seekKey(v));
    // Cut to the number of keys, so that columns and keys pair up one to one in the condition.
    std::vector<std::string> cols(st.index->columns.begin(), st.index->columns.begin() + static_cast<long>(k.size()));
    std::vector<Variant> binds;
    std::string where;
    if (comparison == "=") {
        for (std::size_t i = 0; i < k.size(); ++i) {
            where += (i ? " AND " : "") + quoteIdent(cols[i]) + (k[i].isNull() ? " IS NULL" : " = ?");
            if (!k[i].isNull()) binds.push_back(k[i]);
        }
    } else if (comparison == ">=") {
        where = afterCondition(cols, k, true, binds);
    } else {
        raise(ErrorKind::Sql, err::InvalidArgument, "Argomento non valido.");
    }
    landTable(st, where, binds);
    st.noMatch = !st.hasCurrent;
}

// Tells the outcome of the last seek and is false before the first; moves and setIndex leave it as
// it is.
bool Recordset::noMatch() const { return liveState(state_).noMatch; }

}  // namespace localdb
