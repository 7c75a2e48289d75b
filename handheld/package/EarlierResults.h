#pragma once
// The earlier results of a download (the survey rows a comune database comes with from the
// station) told apart from the rows the inspector adds, for the survey lists, the inaccessible
// mark and the station's return. The station writes copies of the survey rows it delivers into
// UTIL_RILE_PREC, FAG_RILE_PREC and NORME_RILE_PREC; a package written without them gets them
// before the first survey on the handheld. A row equal to one of its table's copy (every column,
// Null equal to Null) is an earlier result; deleting an earlier row deletes its copy too, so the
// same values added again are the inspector's. Without the copies no row can be told to be
// earlier: every row counts as the inspector's, and no survey may write (Keep fails first). So on
// the handheld a database that cannot take the copies holds none of the inspector's rows.
//
//     if (const std::string err = EarlierResults::Keep(db); !err.empty()) ...  // nothing may be written
//     long long own = EarlierResults::OwnRows(db, "UTIL_RILE", idPart);
//     "SELECT * FROM UTIL_RILE A WHERE " + EarlierResults::Condition("UTIL_RILE", Kept(db))
#include <string>
#include <string_view>
#include <vector>

#include "handheld/package/HandheldSql.h"

namespace EarlierResults {

// The mark of an earlier row in the survey lists.
inline constexpr const char* kMark = "(prec.)";

// The statements that make the copies from the survey rows then in the database.
std::vector<std::string> CopyStatements();
// Makes the copies when the database has none, all three or none; the library's error text when
// they cannot be written, else empty.
std::string Keep(sqlite3* db);
// Whether the database holds the copies.
bool Kept(sqlite3* db);
// The condition on the row A of `table` (UTIL_RILE, FAG_RILE or NORME_RILE) that holds for an
// earlier result; `kept` tells whether the copies exist (without them it holds for no row).
std::string Condition(std::string_view table, bool kept);
// The rows of `table` for the parcel that the inspector added (0 when the query fails). Takes
// the copies first when there are none; 0 when they cannot be taken, as no survey writes without
// them.
long long OwnRows(sqlite3* db, std::string_view table, const std::string& idPart);
// Deletes the rows of `table` that `where` picks, and their copies, in one transaction; the
// library's error text when it fails (nothing deleted), else empty.
std::string Delete(sqlite3* db, std::string_view table, std::string_view where,
                   const std::vector<HandheldSql::Value>& values);

}  // namespace EarlierResults
