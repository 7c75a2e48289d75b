// Database::openStream and RowStream: a forward-only read that steps its own statement, so one
// pass over a large table keeps one row in memory; compareText, the order of text keys that a
// merge of such passes follows.
#include <algorithm>

#include "platform/localdb/Connection.h"
#include "platform/localdb/LocalDb.h"

namespace localdb {

using core::Variant;

// Case is folded for ASCII letters only, and bytes compare unsigned, so UTF-8 bytes above 0x7F
// sort after all ASCII. "Ab" and "aB" give 0, and "ab" before "abc" gives -1 because the shorter
// text wins a tie. Folding goes down, not up: '_' (95) sorts before 'B', read as 'b' (98); folding
// up would turn that round.
int compareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct RowStreamState {
    std::shared_ptr<Connection> conn;
    sqlite3_stmt* stmt = nullptr;  // its own, not the connection's cache: streams may share a text
    std::vector<ColumnType> types;
    std::vector<Variant> current;
    bool atEnd = false;

    // The body runs before the members go, so the statement is finalized while `conn` still holds
    // the Connection.
    ~RowStreamState() { finish(); }
    void finish() {
        if (stmt) sqlite3_finalize(stmt);  // after the handle closed, this lets its file go
        stmt = nullptr;
        atEnd = true;
    }
    Connection& live() const {
        if (!stmt || !conn || !conn->open()) raiseClosed();
        return *conn;
    }
    void advance() {
        Connection& c = live();
        bool row = false;
        try {
            row = c.step(stmt);
        } catch (...) {
            // A failed step ends the stream for good: with `stmt` null, a later restart() raises
            // through live().
            finish();
            throw;
        }
        if (!row) {
            // Reset keeps the statement prepared, so restart() can run it again.
            sqlite3_reset(stmt);  // the read lock goes with the last row
            atEnd = true;
            return;
        }
        // Values are overwritten in place; `current` got its size in openStream and keeps it.
        for (std::size_t i = 0; i < types.size(); ++i) current[i] = readColumn(stmt, static_cast<int>(i), types[i]);
    }
};

RowStream Database::openStream(std::string_view sql, const std::vector<Variant>& params) {
    Connection& c = live();
    auto st = std::make_shared<RowStreamState>();
    st->conn = conn_;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(c.db, sql.data(), static_cast<int>(sql.size()), &st->stmt, &tail) != SQLITE_OK) {
        st->finish();
        c.fail(sqlite3_errcode(c.db));
    }
    bool onlySpaceAfter = true;
    for (; tail && *tail; ++tail) onlySpaceAfter = onlySpaceAfter && (*tail == ' ' || *tail == '\n' || *tail == ';');
    // An empty text prepares without error but yields no statement, hence the null test. One
    // read-only statement is accepted, with a parameter count that matches exactly.
    if (!st->stmt || !sqlite3_stmt_readonly(st->stmt) || !onlySpaceAfter ||
        sqlite3_bind_parameter_count(st->stmt) != static_cast<int>(params.size()))
        raise(ErrorKind::Sql, err::InvalidOperation, "Operazione non valida.");
    // SQLite numbers parameters from 1, so params[0] goes to index 1.
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(st->stmt, static_cast<int>(i) + 1, params[i]);
    const int n = sqlite3_column_count(st->stmt);
    for (int i = 0; i < n; ++i) st->types.push_back(columnTypeOf(st->stmt, i));
    st->current.resize(st->types.size());
    // The first row is read here: a new stream already stands on it, an empty result has eof()
    // true at once, and an error in the first step comes out of openStream.
    st->advance();
    RowStream rows;
    rows.state_ = st;
    return rows;
}

namespace {
// Gate for the public calls. When the connection was closed underneath, the statement is finalized
// here, at the next use of the stream, before the error is raised.
RowStreamState& opened(const std::shared_ptr<RowStreamState>& st) {
    if (!st) raiseClosed();
    if (st->conn && !st->conn->open()) {
        st->finish();
        raiseClosed();
    }
    return *st;
}
}  // namespace

bool RowStream::eof() const { return opened(state_).atEnd; }

void RowStream::moveNext() {
    RowStreamState& st = opened(state_);
    // Moving on from the last row succeeds and sets eof(); it is the move after that which raises.
    if (st.atEnd) raise(ErrorKind::NoCurrentRecord, err::NoCurrentRecord, "Nessun record corrente.");
    st.advance();
}

void RowStream::restart(const std::vector<Variant>& params) {
    RowStreamState& st = opened(state_);
    st.live();
    // Checked before the reset, so a wrong count leaves the current row readable.
    if (sqlite3_bind_parameter_count(st.stmt) != static_cast<int>(params.size()))
        raise(ErrorKind::Sql, err::InvalidOperation, "Operazione non valida.");
    // SQLite refuses to bind while a statement is in mid-run, so the reset must come before the
    // bindings.
    sqlite3_reset(st.stmt);
    sqlite3_clear_bindings(st.stmt);
    for (std::size_t i = 0; i < params.size(); ++i) bindValue(st.stmt, static_cast<int>(i) + 1, params[i]);
    st.atEnd = false;
    st.advance();
}

void RowStream::close() {
    // A second close() finds no state and does nothing.
    if (!state_) return;
    state_->finish();
    state_->conn.reset();
    state_.reset();
}

int RowStream::fieldCount() const { return static_cast<int>(opened(state_).types.size()); }

const Variant& RowStream::field(int index) const {
    RowStreamState& st = opened(state_);
    if (st.atEnd) raise(ErrorKind::NoCurrentRecord, err::NoCurrentRecord, "Nessun record corrente.");
    if (index < 0 || index >= static_cast<int>(st.current.size()))
        raise(ErrorKind::NotFound, err::ItemNotFound, "Elemento non trovato nell'insieme.");
    // The reference points into the row buffer, so the next moveNext() or restart() changes what
    // it shows; copy the Variant to keep it.
    return st.current[static_cast<std::size_t>(index)];
}

}  // namespace localdb
