#pragma once
// Survey rows of a test's comune database as the inspector's own: the copies of the earlier
// results are taken empty, as when the surveys on the handheld began before those rows were added.
//
//     testing_support::makeComuneDb(path, tables);
//     survey_test::rowsAreTheInspectors(db);
#include <gtest/gtest.h>

#include <string>

#include "handheld/package/EarlierResults.h"
#include "handheld/package/HandheldSql.h"

namespace survey_test {

inline void rowsAreTheInspectors(sqlite3* db) {
    EXPECT_EQ(EarlierResults::Keep(db), "");
    for (const char* t : {"UTIL_RILE_PREC", "FAG_RILE_PREC", "NORME_RILE_PREC"})
        EXPECT_EQ(HandheldSql::Execute(db, std::string("DELETE FROM ") + t), "");
}

}  // namespace survey_test
