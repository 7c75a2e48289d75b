// The journal's own rules, on files alone: the save time of a batch never repeats an earlier
// batch's (two saves in one second, a clock put back), the settled ids survive a new write and
// keep the latest, a kept copy of an earlier version gets the batch's columns when marked, the
// record's folder is told apart by what it holds, and a document that cannot be copied is named.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "editor/units/WorkJournal.h"
#include "tests/editor/units/WorkspaceFixture.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(WorkJournalTest, ABatchTimeNeverRepeatsAnEarlierOne) {
    testing_support::TempDir dir;
    const fs::path user = dir.path() / "DEMO";
    EXPECT_EQ("20261218101010", workjournal::TimbroInvio(user, "20261218101010")) << "nothing recorded yet";
    ASSERT_EQ("", workjournal::RegistraTimbro(user, "20261218101010"));
    struct Case {
        const char* now;
        const char* stamp;
    } cases[] = {
        {"20261218101011", "20261218101011"},  // a later second
        {"20261218101010", "20261218101011"},  // the same second
        {"20261218091010", "20261218101011"},  // the clock put back an hour
        {"20261217101010", "20261217101010"},  // put right by a day: its own time
        {"20261231235959", "20261231235959"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.stamp, workjournal::TimbroInvio(user, c.now)) << c.now;
    ASSERT_EQ("", workjournal::RegistraTimbro(user, "20261231235959"));
    EXPECT_EQ("20270101000000", workjournal::TimbroInvio(user, "20261231235959")) << "over the year's end";
    // A clock put back beyond the span, or put right again, never meets an earlier batch's time.
    ASSERT_EQ("", workjournal::RegistraTimbro(user, "20261218131010"));
    EXPECT_EQ("20261218101011", workjournal::TimbroInvio(user, "20261218101010")) << "three hours back";
    ASSERT_EQ("", workjournal::RegistraTimbro(user, "20261218101011"));
    EXPECT_EQ("20261218101012", workjournal::TimbroInvio(user, "20261218101011"));
    EXPECT_EQ("20270101000000", workjournal::TimbroInvio(user, "20261231235959")) << "put forward again";
}

TEST(WorkJournalTest, SettledIdsAreKeptAndTheOldestDropped) {
    testing_support::TempDir dir;
    const fs::path user = dir.path() / "DEMO";
    EXPECT_FALSE(workjournal::Concluso(user, "A"));
    for (int i = 0; i < 70; ++i) ASSERT_EQ("", workjournal::SegnaConcluso(user, "ID" + std::to_string(i)));
    EXPECT_FALSE(workjournal::Concluso(user, "ID0"));
    EXPECT_TRUE(workjournal::Concluso(user, "ID6"));
    EXPECT_TRUE(workjournal::Concluso(user, "ID69"));
    EXPECT_FALSE(workjournal::Concluso(user, ""));
    // A file in the folder's way: the failure names it.
    std::ofstream(dir.path() / "X") << "a file";
    EXPECT_NE("", workjournal::SegnaConcluso(dir.path() / "X", "B"));
}

// A FIFO where a list of the journal goes is read as an empty list, never waited on, and the
// next write puts the list in its place.
TEST(WorkJournalTest, AListThatIsNoRegularFileReadsAsEmpty) {
    testing_support::TempDir dir;
    const fs::path user = dir.path() / "DEMO";
    fs::create_directories(user);
    for (const char* name : {"concluse", "cedute", "ultimo_invio"}) ASSERT_EQ(0, ::mkfifo((user / name).c_str(), 0600));
    EXPECT_FALSE(workjournal::Concluso(user, "A"));
    EXPECT_TRUE(workjournal::Cedute(user, 604).empty());
    EXPECT_EQ("20261218101010", workjournal::TimbroInvio(user, "20261218101010"));
    ASSERT_EQ("", workjournal::SegnaConcluso(user, "A"));
    ASSERT_EQ("", workjournal::SegnaCedute(user, 604, {122}));
    EXPECT_TRUE(workjournal::Concluso(user, "A"));
    EXPECT_EQ(workjournal::Cedute(user, 604), (std::vector<std::int32_t>{122}));
    // A damaged line names no key; the sound ones stand.
    std::ofstream(user / "cedute", std::ios::app) << "604\t12abc\r\n604\t\r\n604\t130\r\n";
    EXPECT_EQ(workjournal::Cedute(user, 604), (std::vector<std::int32_t>{122, 130}));
}

TEST(WorkJournalTest, MarkingAnEarlierVersionsCopyAddsTheBatchColumns) {
    testing_support::TempDir dir;
    const fs::path kept = dir.path() / "uiu.mdb";
    sqlite3* h = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(kept.c_str(), &h));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(h, "CREATE TABLE CONSERVATO (LIVELLO INTEGER, DATA TEXT); INSERT INTO "
                                         "CONSERVATO VALUES (4, '20261218101010')",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(h);
    EXPECT_EQ(workjournal::Stato::ModificheConservate, workjournal::StatoDi(dir.path()));
    ASSERT_EQ("", workjournal::SegnaInvio(kept, {"B1", "20261218101011", "012", 5, 2}));
    EXPECT_EQ("B1|20261218101011|5|2|012",
              SqliteRows(kept, "SELECT INVIO, DATA_INVIO, ID_TRASF_INVIO, CONTATE, PROVINCIA_DOC FROM CONSERVATO"));
    EXPECT_EQ(workjournal::Stato::InvioRegistrato, workjournal::StatoDi(dir.path()));
    ASSERT_EQ("", workjournal::SegnaInvio(kept, {}));
    EXPECT_EQ(workjournal::Stato::ModificheConservate, workjournal::StatoDi(dir.path()));
    EXPECT_NE("", workjournal::SegnaInvio(dir.path() / "none" / "uiu.mdb", {"B2"}));
}

// The kept copy is written whole or not at all: a file in the way of its documents' folder fails
// it with a text that names the kept package, and the copy an earlier write left stays as it was.
TEST(WorkJournalTest, AKeptCopyThatCannotBeWrittenLeavesTheLastOne) {
    testing_support::TempDir dir;
    const fs::path user = dir.path() / "DEMO", from = dir.path() / "from";
    fs::create_directories(from);
    std::ofstream(from / "1_1_1.JPG") << "jpeg";
    localdb::Database db = localdb::Database::create(dir.path() / "pkg.mdb");
    db.execute("CREATE TABLE UIU (NOTE TEXT)");
    db.execute("INSERT INTO UIU VALUES ('prima')");
    workjournal::Conservazione c;
    c.stamp = "20261218101010";
    ASSERT_EQ("", workjournal::Conserva(user, db, c, from, {"1_1_1.JPG"}));
    EXPECT_EQ("prima", SqliteRows(user / "uiu.mdb", "SELECT NOTE FROM UIU"));
    EXPECT_EQ(32u, SqliteRows(user / "uiu.mdb", "SELECT ID FROM CONSERVATO").size());
    EXPECT_EQ("jpeg", testing_support::readFile(user / "current" / "1_1_1.JPG"));
    EXPECT_EQ(workjournal::Stato::ModificheConservate, workjournal::StatoDi(user));
    fs::remove_all(user / "current");
    std::ofstream(user / "current") << "in the way";
    db.execute("UPDATE UIU SET NOTE='dopo'");
    const std::string why = workjournal::Conserva(user, db, c, from, {"1_1_1.JPG"});
    EXPECT_EQ(0u, why.rfind((user / "uiu.mdb").string() + " (", 0)) << why;
    EXPECT_EQ("prima", SqliteRows(user / "uiu.mdb", "SELECT NOTE FROM UIU"));
    EXPECT_FALSE(fs::exists(user / "uiu.new"));
    db.close();
}

// What invio/ holds decides what a start does with it: nothing there, a record never finished
// (only its new file), documents whose record is gone, a record; and a record the server took
// (its text emptied, or its id settled) is settled to StatoDi as to the forms.
TEST(WorkJournalTest, TheRecordsFolderIsToldApartByWhatItHolds) {
    using workjournal::CartellaInvioStato;
    testing_support::TempDir dir;
    const fs::path user = dir.path() / "DEMO", record = workjournal::CartellaInvio(user);
    EXPECT_EQ(CartellaInvioStato::Assente, workjournal::StatoCartellaInvio(user));
    EXPECT_EQ(CartellaInvioStato::Assente, workjournal::StatoCartellaInvio(fs::path()));
    fs::create_directories(record);
    std::ofstream(record / "invio.new") << "half";
    EXPECT_EQ(CartellaInvioStato::Incompiuta, workjournal::StatoCartellaInvio(user));
    std::ofstream(record / "580_3_9.JPG") << "jpeg";
    EXPECT_EQ(CartellaInvioStato::SenzaRegistrazione, workjournal::StatoCartellaInvio(user));
    workjournal::Lotto lotto;
    lotto.id = "B1";
    lotto.batch = "INSERT INTO KEBOUIU VALUES (1)";
    lotto.stamp = "20261218101010";
    lotto.utente = "DEMO";
    workjournal::ScriviRegistrazione(user, lotto);
    EXPECT_EQ(CartellaInvioStato::Registrata, workjournal::StatoCartellaInvio(user));
    EXPECT_EQ(workjournal::Stato::InvioSenzaEsito, workjournal::StatoDi(user));
    EXPECT_FALSE(workjournal::Saldato(user, lotto));
    ASSERT_EQ("", workjournal::SegnaConcluso(user, "B1"));
    EXPECT_TRUE(workjournal::Saldato(user, lotto));
    EXPECT_EQ(workjournal::Stato::Saldato, workjournal::StatoDi(user));
    lotto.id = "B2";
    EXPECT_FALSE(workjournal::Saldato(user, lotto));
    lotto.batch.clear();
    EXPECT_TRUE(workjournal::Saldato(user, lotto)) << "a record whose text was emptied once the server took it";
}

// A document of the kept package that cannot be copied where it goes (back into the temp folder,
// or aside for the person to add again) is named with why; the others go.
TEST(WorkJournalTest, AKeptDocumentThatCannotBeCopiedIsNamed) {
    testing_support::TempDir dir;
    const fs::path user = dir.path() / "DEMO", to = dir.path() / "current";
    fs::create_directories(workjournal::DocumentiConservati(user));
    std::ofstream(workjournal::DocumentiConservati(user) / "1_1_1.JPG") << "uno";
    std::ofstream(workjournal::DocumentiConservati(user) / "1_1_2.JPG") << "due";
    fs::create_directories(to / "1_1_2.JPG" / "in_the_way");
    const std::string why = workjournal::RipristinaDocumenti(user, to);
    EXPECT_EQ(0u, why.rfind((to / "1_1_2.JPG").string() + " (", 0)) << why;
    EXPECT_EQ("uno", testing_support::readFile(to / "1_1_1.JPG"));
    EXPECT_EQ("", workjournal::RipristinaDocumenti(user, dir.path() / "other"));

    EXPECT_EQ("", workjournal::NonAttribuito(user, "1_1_1.JPG"));
    EXPECT_EQ("uno", testing_support::readFile(workjournal::CartellaNonAttribuiti(user) / "1_1_1.JPG"));
    EXPECT_NE("", workjournal::NonAttribuito(user, "9_9_9.JPG")) << "not in the kept package";
    fs::create_directories(workjournal::CartellaNonAttribuiti(user) / "1_1_2.JPG" / "in_the_way");
    EXPECT_EQ(0u, workjournal::NonAttribuito(user, "1_1_2.JPG")
                      .rfind((workjournal::CartellaNonAttribuiti(user) / "1_1_2.JPG").string() + " (", 0));
}

}  // namespace
