#pragma once
// The earlier results of a download (the survey rows a comune database comes with from the
// station) told apart from the rows the inspector adds, for the handheld's closing rules and for
// the station's return. Before the first survey on the handheld, the survey rows then in the
// database are copied into UTIL_RILE_PREC, FAG_RILE_PREC and NORME_RILE_PREC; a row equal to one
// of its table's copy (every column, Null equal to Null) is an earlier result. A database
// without the copies has had no survey on the handheld: all its rows are earlier results.
//
//     EarlierResults::Keep(db);                                  // before a survey dialog writes
//     long long own = EarlierResults::OwnRows(db, "UTIL_RILE", idPart);
//     "SELECT * FROM UTIL_RILE A WHERE " + EarlierResults::Condition("UTIL_RILE", Kept(db))
#include <string>
#include <string_view>

struct sqlite3;

namespace EarlierResults {

// Makes the copies when the database has none, all three or none; the library's error text when
// they cannot be written, else empty.
std::string Keep(sqlite3* db);
// Whether the database holds the copies.
bool Kept(sqlite3* db);
// The condition on the row A of `table` (UTIL_RILE, FAG_RILE or NORME_RILE) that holds for an
// earlier result; `kept` tells whether the copies exist (without them every row is one).
std::string Condition(std::string_view table, bool kept);
// The rows of `table` for the parcel that the inspector added (0 when the query fails). Takes
// the copies first when there are none.
long long OwnRows(sqlite3* db, std::string_view table, const std::string& idPart);

}  // namespace EarlierResults
