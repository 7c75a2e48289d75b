/*
 * Checks the rules for closing a parcel, below the level of any dialog. A test builds a comune
 * database and a photo folder, looks the parcel up, and passes it to FinishParcel, which either
 * asks or refuses through the prompter or writes the flag and the agronomist into PART_DICH.
 * Photos count only when the file, its info file and the package's own record of it are all there,
 * so the tests set up the three separately. The other tests cover the photo name prefix, the
 * statistics text and databases with tables or columns missing.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "handheld/package/HandheldSql.h"
#include "tests/handheld/inspection/SurveyFixture.h"
#include "handheld/inspection/FieldPhotos.h"
#include "handheld/inspection/PackagePhotos.h"
#include "handheld/inspection/ParcelWork.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::kNull;
using testing_support::partDichRow;
using testing_support::ScriptedPrompter;

namespace {

namespace fs = std::filesystem;

TEST(ParcelWork, PhotoPrefixAndTitle) {
    // The sheet is padded with zeros to four digits: A123, 0007 and 45 give "A123000745".
    EXPECT_EQ(ParcelWork::PhotoPrefix("A123", "7", "45", ""), "A123000745");
    // A sheet of more than four digits is not cut: A123, 12345, 1 and ABC are simply joined.
    EXPECT_EQ(ParcelWork::PhotoPrefix("A123", "12345", "1", "ABC"), "A123123451ABC");
    testing_support::TempDir dir;
    testing_support::makeComuneDb(dir.path() / "db_comu.db",
                                  {{"PART_DICH", {partDichRow("A123", 7, "45", "", "A", 1)}}});
    sqlite3* db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    // The id ends in an underscore when the last part is empty. The photo prefix has no
    // underscore, so one cannot stand in for the other.
    auto p = ParcelWork::Lookup(db, "A123000745_");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->photoPrefix, "A123000745");
    EXPECT_EQ(p->title, "Tarvo 45");
    EXPECT_EQ(p->tipoLavo, "A");
    ScriptedPrompter prompts;
    prompts.expectMessage("Particella non trovata.");
    // The quotes in the id are compared as text, so no parcel matches. The lookup reports that
    // itself and returns nothing.
    EXPECT_FALSE(ParcelWork::Lookup(db, "x' OR '1'='1"));
    HandheldSql::Close(db);
}

// Kind A needs a survey row, from UTIL_RILE or FAG_RILE, and then the requested photos. Kind C
// asks for confirmation when there is no violation and needs a photo when there is one. Kind E has
// to meet both sets of rules, and other kinds only the photo count.
TEST(ParcelWork, ClosingRulesForEachKind) {
    struct Case {
        const char* name;
        std::string tipo;
        int fotoRich, utilRows, fagRows, normeRows, photos;
        std::vector<std::pair<std::string, prompt::Answer>> prompts;
        bool closes;
        // The default lets most cases leave this value out. It must stay the last member for that
        // to work.
        bool earlier = false;  // the survey rows are earlier results of the download
    };
    // Both the confirmed and the refused case use this text, so only the answer differs between
    // them.
    const std::string ok = "Condizionalit\xC3\xA0 tutto OK!\rConfermi?";
    // In the cases of kind C with a violation fotoRich is 0, yet one photo is demanded: a
    // violation raises the minimum to 1. In "E without survey" the violation and the photo are
    // present, so the one message shows that the survey is checked on its own.
    const Case cases[] = {
        {"A without survey", "A", 0, 0, 0, 0, 0, {{"E' richiesto almeno un rilievo.", prompt::OK}}, false},
        {"A with too few photos", "A", 2, 1, 0, 0, 1, {{"Sono richieste almeno 2 foto.", prompt::OK}}, false},
        {"A surveyed with photos", "A", 2, 1, 0, 0, 2, {}, true},
        {"A with a FAG row only", "A", 0, 0, 1, 0, 0, {}, true},
        {"C without violations, confirmed", "C", 0, 0, 0, 0, 0, {{ok, prompt::Yes}}, true},
        {"C without violations, refused", "C", 0, 0, 0, 0, 0, {{ok, prompt::No}}, false},
        {"C with a violation needs a photo", "C", 0, 0, 0, 1, 0, {{"Sono richieste almeno 1 foto.", prompt::OK}}, false},
        {"C with a violation and a photo", "C", 0, 0, 0, 1, 1, {}, true},
        {"E without survey", "E", 0, 0, 0, 1, 1, {{"E' richiesto almeno un rilievo.", prompt::OK}}, false},
        {"E with a FAG row and no violation", "E", 0, 0, 1, 0, 0, {{ok, prompt::Yes}}, true},
        {"E complete", "E", 1, 1, 0, 1, 1, {}, true},
        {"other kind needs only photos", "X", 1, 0, 0, 0, 1, {}, true},
        // Earlier results count as every row does: an earlier land use still found in the field
        // closes the parcel, an earlier violation needs its photo.
        {"A with an earlier land use only", "A", 0, 1, 0, 0, 0, {}, true, true},
        {"A with an earlier FAG row only", "A", 0, 0, 1, 0, 0, {}, true, true},
        {"C with an earlier violation only", "C", 0, 0, 0, 1, 0, {{"Sono richieste almeno 1 foto.", prompt::OK}}, false, true},
        {"E with earlier rows of each kind", "E", 0, 1, 0, 1, 1, {}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const std::string id = testing_support::idPart("A123", 7, "45", "");
        std::vector<testing_support::PackageRow> util, fag, norme;
        // The index goes into the code, S00, S01 and so on, so that several rows for one parcel
        // stay distinct.
        for (int i = 0; i < c.utilRows; ++i) util.push_back({id, "S0" + std::to_string(i), "1", kNull, kNull, ""});
        for (int i = 0; i < c.fagRows; ++i)
            fag.push_back({id, std::to_string(i + 1), "S", "5", "5", "1", "0", "0", "0", "0", "0", "0", "S", "N"});
        for (int i = 0; i < c.normeRows; ++i) norme.push_back({id, "N0" + std::to_string(i), "1"});
        testing_support::makeComuneDb(
            dir.path() / "db_comu.db",
            {{"PART_DICH", {partDichRow("A123", 7, "45", "", c.tipo, c.fotoRich), partDichRow("A123", 7, "46", "", "A", 0)}},
             {"UTIL_RILE", util},
             {"FAG_RILE", fag},
             {"NORME_RILE", norme}});
        fs::create_directories(dir.path() / "PHOTO");
        // Each photo is written as a pair, picture and info file, with extensions in different
        // case. Numbers start at 1, so the first is A123000745001.
        for (int i = 0; i < c.photos; ++i)
            for (const char* ext : {".JPG", ".dat"})
                std::ofstream(dir.path() / "PHOTO" / ("A123000745" + FieldPhotos::NumberText(i + 1) + ext)) << "x";
        // In the case with too few photos, one is present and two are required. Counting either of
        // these strays would bring it to two and let the parcel close.
        std::ofstream(dir.path() / "PHOTO" / "A123000746001.jpg") << "x";   // another parcel's photo
        std::ofstream(dir.path() / "PHOTO" / "A1230007451001.jpg") << "x";  // parcel 451: same beginning
        ScriptedPrompter prompts;
        for (const auto& [text, answer] : c.prompts) prompts.expectMessage(text, answer);
        sqlite3* db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
        // Every photo of the folder taken by this package, those of other parcels too.
        for (int i = 0; i < c.photos; ++i) ASSERT_EQ(PackagePhotos::Record(db, "A123000745" + FieldPhotos::NumberText(i + 1)), "");
        for (const char* other : {"A123000746001", "A1230007451001"}) ASSERT_EQ(PackagePhotos::Record(db, other), "");
        // Keep has to run after the rows are written and before the parcel is closed, since it
        // marks the rows present at that moment as the download's.
        if (c.earlier)
            ASSERT_EQ(EarlierResults::Keep(db), "");  // as the station writes the package
        else
            survey_test::rowsAreTheInspectors(db);
        auto p = ParcelWork::Lookup(db, id);
        ASSERT_TRUE(p);
        EXPECT_EQ(ParcelWork::FinishParcel(db, *p, dir.path() / "PHOTO", "AG1"), c.closes);
        const auto row = HandheldSql::FirstRow(db, "SELECT FLAG_LAVO, COD_AGRONOMO FROM PART_DICH WHERE ID_PART = ?", {id}).value;
        // A refusal, whether by rule or by the user's No, leaves flag and agronomist as they were.
        EXPECT_EQ((*row)[0], c.closes ? "S" : "N");
        EXPECT_EQ((*row)[1], c.closes ? "AG1" : "");
        // Parcel 46 is in the same table and must stay open, so a successful close changes exactly
        // one row.
        EXPECT_EQ(HandheldSql::Count(db, "SELECT COUNT(*) FROM PART_DICH WHERE FLAG_LAVO = 'S'").value, c.closes ? 1 : 0);
        HandheldSql::Close(db);
        EXPECT_EQ(prompts.pending(), 0u);
    }
}

// The station writes the card's photo folder as "photo"; the photo dialog takes the photos there, so
// the close counts them there too.
TEST(ParcelWork, PhotosInTheFolderOfAnotherCase) {
    // The files lie in "photo" while the calls below ask for "PHOTO", which on a case-sensitive
    // file system is a different folder. The three counts add one condition at a time: file alone
    // 0, with the package's record 0, with the info file 1.
    testing_support::TempDir dir;
    const std::string id = testing_support::idPart("A123", 7, "45", "");
    testing_support::makeComuneDb(dir.path() / "db_comu.db", {{"PART_DICH", {partDichRow("A123", 7, "45", "", "X", 1)}}});
    fs::create_directories(dir.path() / "photo");
    std::ofstream(dir.path() / "photo" / "A123000745001.jpg") << "x";
    ScriptedPrompter prompts;
    sqlite3* db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    auto p = ParcelWork::Lookup(db, id);
    ASSERT_TRUE(p);
    EXPECT_EQ(ParcelWork::CountPhotos(db, dir.path() / "PHOTO", p->photoPrefix), 0) << "not taken by this package";
    ASSERT_EQ(PackagePhotos::Record(db, "A123000745001"), "");
    EXPECT_EQ(ParcelWork::CountPhotos(db, dir.path() / "PHOTO", p->photoPrefix), 0) << "no info file";
    std::ofstream(dir.path() / "photo" / "A123000745001.DAT") << "x";
    EXPECT_EQ(ParcelWork::CountPhotos(db, dir.path() / "PHOTO", p->photoPrefix), 1);
    // Kind X with one requested photo has no other rule to meet, so the photo just completed is
    // enough to close it.
    EXPECT_TRUE(ParcelWork::FinishParcel(db, *p, dir.path() / "PHOTO", "AG1"));
    HandheldSql::Close(db);
}

TEST(ParcelWork, StatisticsAndMissingTables) {
    testing_support::TempDir dir;
    std::vector<testing_support::PackageRow> parts;
    // Parcels 0 to 2 are S, parcel 3 is F and the remaining six are N. An inaccessible parcel
    // counts as worked, hence 3 + 1 = 4 worked and 6 left.
    for (int i = 0; i < 10; ++i)
        parts.push_back(partDichRow("A123", 1, std::to_string(i), "", "A", 0, 0, 0, i < 3 ? "S" : i == 3 ? "F" : "N"));
    testing_support::makeComuneDb(dir.path() / "db_comu.db", {{"PART_DICH", parts}});
    sqlite3* db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    EXPECT_EQ(ParcelWork::StatisticsText(db),
              "Particelle Totali   :10\rParticelle Lavorate :4\rParticelle da Lavorare :6");
    // A comune database without its survey tables: counts are 0, the update still runs.
    ASSERT_EQ(HandheldSql::Execute(db, "DROP TABLE UTIL_RILE"), "");
    ASSERT_EQ(HandheldSql::Execute(db, "DROP TABLE FAG_RILE"), "");
    ScriptedPrompter prompts;
    // The dropped tables count as empty, so the kind A parcel is refused by the ordinary rule and
    // not with a database error.
    prompts.expectMessage("E' richiesto almeno un rilievo.");
    auto p = ParcelWork::Lookup(db, testing_support::idPart("A123", 1, "5", ""));
    ASSERT_TRUE(p);
    EXPECT_FALSE(ParcelWork::FinishParcel(db, *p, dir.path() / "nophoto", "AG1"));
    // Without PART_DICH's column the update fails with the library's text.
    ASSERT_EQ(HandheldSql::Execute(db, "ALTER TABLE PART_DICH DROP COLUMN COD_AGRONOMO"), "");
    // The parcel was looked up before the column was dropped and is reused. As kind X it skips the
    // survey rule that stopped it above and gets as far as the update.
    p->tipoLavo = "X";
    prompts.expectMessage("no such column: COD_AGRONOMO");
    // A failed update must come back as false, so the caller does not take the parcel for closed.
    EXPECT_FALSE(ParcelWork::FinishParcel(db, *p, dir.path() / "nophoto", "AG1"));
    HandheldSql::Close(db);
    EXPECT_EQ(prompts.pending(), 0u);
}

}  // namespace
