#pragma once
// Reads a row statement of the plain form INSERT INTO <name> VALUES (<literal>, ...), whose
// literals are NULL, 'text' (quotes doubled inside) or decimal numbers, into its table and
// values, so that the handheld database writer can run it as one prepared statement with the
// values bound. The values are those SQLite itself gives the literals. Anything else (names in
// quotes, a column list, expressions, exponents, comments) is not read, and the statement goes to
// SQLite as it stands.
//
//   LiteralInsert::Row row;                      // kept between calls: its buffers are reused
//   if (LiteralInsert::Read(statement, row)) bind(row.table, row.values);
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace LiteralInsert {

struct Value {
    enum Kind { Null, Integer, Real, Text } kind = Null;
    std::int64_t integer = 0;
    double real = 0;
    // A text: into the statement, or into `unquoted` when a quote inside was doubled.
    std::string_view text() const { return doubled ? std::string_view(unquoted) : quoted; }

    std::string_view quoted;
    std::string unquoted;
    bool doubled = false;
};

struct Row {
    std::string_view table;  // into the statement
    std::vector<Value> values;
    std::size_t count = 0;   // the values of this statement: the first `count` entries
};

// True when `statement` has the plain form above; `row` then holds its table and values, which
// stay valid while `statement` and `row` do.
bool Read(std::string_view statement, Row& row);

}  // namespace LiteralInsert
