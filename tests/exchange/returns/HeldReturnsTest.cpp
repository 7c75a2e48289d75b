// A pending upload database of another user's download, uploaded by a user who does not own it:
// the box names the owner in Italian, the database and its photos wait at the station for that
// user (never in this user's upload folder, never sent again by this user), and the owner's next
// upload takes them back and sends everything once.
#include "exchange/returns/HeldReturns.h"
#include "exchange/returns/ReturnLedger.h"
#include "exchange/tools/UploadCommandLine.h"
#include "tests/exchange/returns/ReturnUploadFixture.h"
#include "foundation/tables/mdbUtil.h"
#include "tests/support/Undeletable.h"

namespace returns_test {
namespace {

constexpr const char* kDone = "Recupero dati terminato, senza avveritmenti.";
constexpr int kDownload = 1500;  // drawn after the server began to record to whom

class HeldReturnsTest : public StationReturnTest {
protected:
    void SetUp() override {
        StationReturnTest::SetUp();
        serverSql("UPDATE STANDIN_SEQUENCES SET VALUE = 1600 WHERE NAME = 'PALM_SCARICHI_SEQ'; "
                  "DELETE FROM STANDIN_ISSUED WHERE VALUE = 1500; DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = 1500; "
                  "INSERT INTO STANDIN_ISSUED (NAME, VALUE, USR, REGISTERED) VALUES ('PALM_SCARICHI_SEQ', 1500, 'DEMO', 1); "
                  "UPDATE KEBOPLAV SET NUME_SCAR_PALM = 1500 WHERE ID_LAV = 9001");
    }
    void signIn(const std::string& user, const std::string& password) {
        logIn(user, password, (home / "login.dat").string());
        CurrentUser = user;
    }
    fs::path upload() const { return fs::path(DataFolder) / "tmp" / "fotoc" / "upload"; }
    fs::path photos() const { return palmare() / "L682" / "photo"; }
    // A pending database of DEMO's download: a parcel with a row of each phase and one photo whose
    // files wait in the station's photo folder.
    void pending() {
        fs::create_directories(photos());
        writeFile(photos() / "L682000700045001.jpg", "jpeg 45001");
        writeFile(photos() / "L682000700045001.dat", "info 45001");
        PendingDb p(toload() / "12dbcomu.mdb");
        p.db.execute("INSERT INTO PART_DICH (ID_PART, COD_NAZIONALE, TIPO_LAVO, NUME_SCAR, FLAG_LAVO, COD_AGRONOMO, "
                     "DATA_LAV) VALUES ('L682000700045_', 'L682', 'A', 1500, 'S', 'AG001', '20060303140509')");
        p.db.execute("INSERT INTO UTIL_RILE (ID_PART, CODI_UTIL, STAT_COLT, DATA_LAV) VALUES ('L682000700045_', 'VIT', "
                     "'01', '20060303140509')");
        p.db.execute("INSERT INTO NORME_RILE (ID_PART, CODI_NORMA, VIOLAZIONE, DATA_LAV) VALUES ('L682000700045_', "
                     "'N01', 1, '20060303140509')");
        p.db.execute("INSERT INTO FAG_RILE (ID_PART, PROG_POLI, NUME_NOCC, DATA_LAV) VALUES ('L682000700045_', 1, 12, "
                     "'20060303140509')");
        p.db.execute("INSERT INTO FOTO_RILE (ID_PART, PROG_FOTO, FILENAME, DATA_LAV, COORDX, COORDY, ANGOLO, FOTOEFF) "
                     "VALUES ('L682000700045_', 1, 'L68212campo1', '20060303140509', 1, 2, 3, 1)");
        p.db.execute(ReturnLedger::kPhotoSourcesTable);
        p.db.execute("INSERT INTO FOTO_ORIG (FILENAME, COD_NAZIONALE, NUME_SCAR, CARTELLA, FOTO, INFO, IMPRONTA) VALUES "
                     "('L68212campo1', 'L682', 1500, '" + photos().string() + "', 'L682000700045001.jpg', "
                     "'L682000700045001.dat', 'x')");
    }
    static std::size_t returnedRows() {
        std::size_t n = 0;
        for (const char* t : {"PALMR_ISPEZIONI", "PALMR_PART_DICH", "PALMR_UTIL_RILE", "PALMR_NORME_RILE", "PALMR_FAG_RILE",
                              "PALMR_FOTO_RILE"})
            n += serverRows(t, "*").size();
        return n;
    }
};

TEST_F(HeldReturnsTest, AnotherUsersReturnWaitsForItsOwnerWithItsPhotos) {
    struct Case {
        const char* what;
        bool registered;  // the server holds the download, else DEMO cancelled it
    } cases[] = {{"a download the server holds", true}, {"a download its owner cancelled", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearReturnTables();
        if (c.registered) serverSql("INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (1500, 'DEMO')");
        signIn("ROSSI", "rossi");
        pending();
        const fs::path held = HeldReturns::Folder(toload(), "DEMO");

        boxes.expectMessage("re:^Recupero dati terminato con errori\\.\r\rI dati dello scarico 1500 sono dell'utente DEMO: "
                            "il server li accetta solo da DEMO\\. Restano su questa postazione per DEMO");
        RientraDatiForm().Command2.click();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_FALSE(fs::exists(toload() / "12dbcomu.mdb"));
        EXPECT_TRUE(fs::exists(held / "12dbcomu.mdb"));
        for (const char* f : {"L68212campo1.jpg", "L68212campo1.DAT"}) {
            EXPECT_TRUE(fs::exists(held / f)) << f;
            EXPECT_FALSE(fs::exists(upload() / f)) << f;
            EXPECT_FALSE(fs::exists(sent() / f)) << f << " sent as ROSSI's";
        }
        EXPECT_FALSE(fs::exists(photos() / "L682000700045001.jpg"));
        EXPECT_EQ(returnedRows(), 0u);

        // This user's next upload sends nothing of it, and says what waits here for DEMO.
        server->resetLog();
        boxes.expectMessage("re:^Recupero dati terminato, senza avveritmenti\\.\r\rSu questa postazione restano dati di "
                            "rientro dell'utente DEMO \\(1 database\\): il server li accetta solo da DEMO");
        RientraDatiForm().Command2.click();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(writeRequests(), 0u);
        EXPECT_TRUE(fs::exists(held / "12dbcomu.mdb"));

        // The owner's sends it whole, its photo to the uploader.
        signIn("DEMO", "demo");
        expectReceipt("ricevuta1500(_[0-9]+)?\\.pdf");
        boxes.expectMessage(kDone);
        RientraDatiForm().Command2.click();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_FALSE(fs::exists(held / "12dbcomu.mdb"));
        EXPECT_FALSE(fs::exists(toload() / "12dbcomu.mdb"));
        EXPECT_EQ(serverRows("PALMR_ISPEZIONI", "ID_PART, NUME_SCAR, DATA_LAV"),
                  (std::vector<std::string>{"L682000700045_|1500|20060303140509"}));
        for (const char* t : {"PALMR_PART_DICH", "PALMR_UTIL_RILE", "PALMR_NORME_RILE", "PALMR_FAG_RILE", "PALMR_FOTO_RILE"})
            EXPECT_EQ(serverRows(t, "ID_PART").size(), 1u) << t;
        EXPECT_EQ(readFile(sent() / "L68212campo1.jpg"), "jpeg 45001");
        fs::remove_all(sent());
        serverSql("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = 1500");
    }
}

// Any other refusal reaches the box in Italian, the server's own text beside it.
TEST_F(HeldReturnsTest, ARefusedRowIsToldInItalian) {
    serverSql("DELETE FROM STANDIN_ISSUED WHERE VALUE = 1500");  // a number the server never issued
    pending();
    boxes.expectMessage(
        "re:^Recupero dati terminato con errori\\.[\\s\\S]*Righe non accettate dal server \\(12dbcomu\\.mdb\\): 1, restano "
        "da inviare\\.\rIl server non ha mai assegnato questo numero di scarico: non ne accetta i dati\\.\rRisposta del "
        "server: .*never issued the download");
    RientraDatiForm().Command2.click();
    EXPECT_EQ(boxes.pending(), 0u);
    EXPECT_TRUE(fs::exists(toload() / "12dbcomu.mdb"));
    EXPECT_EQ(returnedRows(), 0u);
}

// A hold cut short by a step that fails leaves its files in two places; the next hold takes what
// the first made as made, and holds the database and each photo once.
TEST_F(HeldReturnsTest, AHoldThatFailedHalfWayIsTakenUpByTheNext) {
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");
    struct Case {
        const char* what;
        bool inUpload;      // the photo's files moved to the upload folder already, else in the photo folder
        bool failedUpdate;  // the database refused the new places of its photos
        const char* why;    // what the failed hold says
    } cases[] = {
        // Root links no immutable file: the photo is copied, then the database fails.
        {"a copy made where no link could be, then the database not written", false, true, "non aggiornato"},
        // A name left in the upload folder would go out as this user's photo.
        {"a name in the upload folder that cannot be removed", true, false, "foto non tolte dalla cartella di invio: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(held);
        fs::remove_all(upload());
        fs::remove(toload() / "12dbcomu.mdb");
        pending();
        std::vector<fs::path> sources;
        fs::create_directories(upload());
        for (const auto& [from, to] : {std::pair{"L682000700045001.jpg", "L68212campo1.jpg"},
                                       std::pair{"L682000700045001.dat", "L68212campo1.DAT"}}) {
            sources.push_back(c.inUpload ? upload() / to : photos() / from);
            if (c.inUpload) fs::rename(photos() / from, sources.back());
        }
        if (c.failedUpdate) {
            localdb::Database db = localdb::Database::open(toload() / "12dbcomu.mdb", localdb::OpenMode::ReadWrite);
            db.execute("CREATE TRIGGER NO_MOVE BEFORE UPDATE ON FOTO_ORIG BEGIN SELECT RAISE(ABORT, 'no'); END");
            db.close();
        }
        bool stuck = true;
        for (const fs::path& f : sources) stuck = testing_support::makeUndeletable(f, true) && stuck;
        if (!stuck) GTEST_SKIP() << "no way to make a file undeletable here";

        std::string why;
        EXPECT_FALSE(HeldReturns::Hold(toload(), toload() / "12dbcomu.mdb", upload(), "DEMO", why));
        EXPECT_THAT(why, testing::HasSubstr(c.why));
        if (!c.failedUpdate) {
            EXPECT_THAT(why, testing::HasSubstr(sources.front().string()));
        }
        EXPECT_TRUE(fs::exists(toload() / "12dbcomu.mdb")) << "the database stays where it was";
        for (const fs::path& f : sources) testing_support::makeUndeletable(f, false);
        if (c.failedUpdate) {
            localdb::Database db = localdb::Database::open(toload() / "12dbcomu.mdb", localdb::OpenMode::ReadWrite);
            db.execute("DROP TRIGGER NO_MOVE");
            db.close();
        }

        why.clear();
        ASSERT_TRUE(HeldReturns::Hold(toload(), toload() / "12dbcomu.mdb", upload(), "DEMO", why)) << why;
        EXPECT_FALSE(fs::exists(toload() / "12dbcomu.mdb"));
        EXPECT_TRUE(fs::exists(held / "12dbcomu.mdb"));
        for (const fs::path& f : sources) EXPECT_FALSE(fs::exists(f)) << f;
        EXPECT_EQ(readFile(held / "L68212campo1.jpg"), "jpeg 45001");
        EXPECT_EQ(readFile(held / "L68212campo1.DAT"), "info 45001");
        std::set<std::string> there;
        for (const auto& e : fs::directory_iterator(held)) there.insert(e.path().filename().string());
        EXPECT_EQ(there, (std::set<std::string>{"12dbcomu.mdb", "L68212campo1.jpg", "L68212campo1.DAT"}));
        localdb::Database db = localdb::Database::open(held / "12dbcomu.mdb", localdb::OpenMode::ReadOnly);
        EXPECT_EQ(mdbUtil::GetFirstValue(db, "SELECT CARTELLA || '|' || FOTO || '|' || INFO FROM FOTO_ORIG"),
                  held.string() + "|L68212campo1.jpg|L68212campo1.DAT");
        db.close();
    }
}

// A file of other bytes under a photo's name in the owner's folder is never taken for it.
TEST_F(HeldReturnsTest, AnotherFileUnderAPhotosHeldNameStopsTheHold) {
    pending();
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");
    fs::create_directories(held);
    writeFile(held / "L68212campo1.jpg", "jpeg 45002");
    std::string why;
    EXPECT_FALSE(HeldReturns::Hold(toload(), toload() / "12dbcomu.mdb", upload(), "DEMO", why));
    EXPECT_THAT(why, testing::HasSubstr("un altro file attende"));
    EXPECT_TRUE(fs::exists(toload() / "12dbcomu.mdb"));
    EXPECT_EQ(readFile(photos() / "L682000700045001.jpg"), "jpeg 45001");
    EXPECT_EQ(readFile(held / "L68212campo1.jpg"), "jpeg 45002");
}

// A hold that fails once the photos wait in the upload folder puts them back where the database
// names them, out of every uploader's reach; the database's next upload moves them again.
TEST_F(HeldReturnsTest, AFailedHoldTakesThePhotosOutOfTheUploadFolder) {
    pending();
    {
        localdb::Database db = localdb::Database::open(toload() / "12dbcomu.mdb");
        frmRientraDati::MoveImportedPhotos(db);
    }
    ASSERT_TRUE(fs::exists(upload() / "L68212campo1.jpg"));
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");
    fs::create_directories(held);
    writeFile(held / "L68212campo1.jpg", "jpeg 45002");
    std::string why;
    ASSERT_FALSE(HeldReturns::Hold(toload(), toload() / "12dbcomu.mdb", upload(), "DEMO", why));
    EXPECT_TRUE(HeldReturns::Withdraw(toload() / "12dbcomu.mdb", upload(), why)) << why;
    for (const char* f : {"L68212campo1.jpg", "L68212campo1.DAT"}) EXPECT_FALSE(fs::exists(upload() / f)) << f;
    EXPECT_EQ(readFile(photos() / "L682000700045001.jpg"), "jpeg 45001");
    EXPECT_EQ(readFile(photos() / "L682000700045001.dat"), "info 45001");
}

// The hold failing again at the next return, after that return copied the card back: the photo
// folder holds the card's own copy of each photo under its name. The copy in the upload folder
// goes all the same, so that this user's uploader never sends it; another file under that name
// keeps it there, named.
TEST_F(HeldReturnsTest, AFailedHoldTakesThePhotosOutOfTheUploadFolderPastTheCardsCopy) {
    pending();
    {
        localdb::Database db = localdb::Database::open(toload() / "12dbcomu.mdb");
        frmRientraDati::MoveImportedPhotos(db);
    }
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");
    fs::create_directories(held);
    writeFile(held / "L68212campo1.jpg", "jpeg 45002");
    writeFile(photos() / "L682000700045001.jpg", "jpeg 45001");
    writeFile(photos() / "L682000700045001.dat", "info 45001");
    std::string why;
    ASSERT_FALSE(HeldReturns::Hold(toload(), toload() / "12dbcomu.mdb", upload(), "DEMO", why));
    EXPECT_TRUE(HeldReturns::Withdraw(toload() / "12dbcomu.mdb", upload(), why)) << why;
    for (const char* f : {"L68212campo1.jpg", "L68212campo1.DAT"}) EXPECT_FALSE(fs::exists(upload() / f)) << f;
    EXPECT_EQ(readFile(photos() / "L682000700045001.jpg"), "jpeg 45001");

    {
        localdb::Database db = localdb::Database::open(toload() / "12dbcomu.mdb");
        frmRientraDati::MoveImportedPhotos(db);
    }
    writeFile(photos() / "L682000700045001.jpg", "another photo");
    why.clear();
    EXPECT_FALSE(HeldReturns::Withdraw(toload() / "12dbcomu.mdb", upload(), why));
    EXPECT_THAT(why, testing::HasSubstr("L68212campo1.jpg"));
    EXPECT_EQ(readFile(upload() / "L68212campo1.jpg"), "jpeg 45001");
    EXPECT_EQ(readFile(photos() / "L682000700045001.jpg"), "another photo");
}

// A file where a user's held folder goes is set aside beside itself and named, by the hold and
// by the owner's taking back alike; the folder then stands.
TEST_F(HeldReturnsTest, AFileInPlaceOfAHeldFolderIsSetAside) {
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");
    writeFile(held, "in the way");
    std::vector<std::string> notices;
    EXPECT_EQ(HeldReturns::TakeBack(toload(), "demo", &notices), 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Cartella dei dati di rientro in attesa di demo non leggibile, messa da parte come " +
                              held.string() + ".danneggiato.");
    EXPECT_TRUE(fs::is_directory(held));
    EXPECT_EQ(readFile(held.string() + ".danneggiato"), "in the way");

    fs::remove(held);
    writeFile(held, "in the way again");
    pending();
    std::string why;
    notices.clear();
    EXPECT_TRUE(HeldReturns::Hold(toload(), toload() / "12dbcomu.mdb", upload(), "DEMO", why, &notices)) << why;
    EXPECT_THAT(notices, testing::ElementsAre(testing::HasSubstr(held.string() + ".danneggiato2.")));
    EXPECT_TRUE(fs::exists(held / "12dbcomu.mdb"));
    using Waiting = std::vector<std::pair<std::string, std::int32_t>>;
    EXPECT_EQ(HeldReturns::WaitingForOthers(toload(), "ROSSI"), (Waiting{{"DEMO", 1}})) << "the files set aside wait for no one";
}

// A held folder that can be read but takes no file is named as one that takes none, never as
// unreadable.
TEST_F(HeldReturnsTest, AHeldFolderThatTakesNoFileIsSaidSo) {
    const fs::path held = HeldReturns::Folder(toload(), "DEMO");
    fs::create_directories(held);
    if (!testing_support::makeUnwritableFolder(held, true)) GTEST_SKIP() << "no way to refuse files here";
    pending();
    std::string why;
    std::vector<std::string> notices;
    HeldReturns::Hold(toload(), toload() / "12dbcomu.mdb", upload(), "DEMO", why, &notices);
    testing_support::makeUnwritableFolder(held, false);
    ASSERT_FALSE(notices.empty());
    EXPECT_THAT(notices[0], testing::StartsWith("Cartella dei dati di rientro in attesa di DEMO non scrivibile"));
}

// The closing box names each other user whose returns wait here by that user's own name, never by
// the folder's; the user's own folder and a folder without a database are not waiting.
TEST_F(HeldReturnsTest, WhatWaitsForOthersIsNamedByTheirUsers) {
    for (const char* user : {"m.rossi", "Verdi", "demo"}) {
        fs::create_directories(HeldReturns::Folder(toload(), user));
        writeFile(HeldReturns::Folder(toload(), user) / "12dbcomu.mdb", "db");
    }
    writeFile(HeldReturns::Folder(toload(), "m.rossi") / "13dbcomu.mdb", "db");
    fs::create_directories(HeldReturns::Folder(toload(), "bianchi"));
    writeFile(HeldReturns::Folder(toload(), "bianchi") / "L68212campo1.jpg", "jpeg");
    using Waiting = std::vector<std::pair<std::string, std::int32_t>>;
    EXPECT_EQ(HeldReturns::WaitingForOthers(toload(), "DEMO"), (Waiting{{"M.ROSSI", 2}, {"VERDI", 1}}));
}

TEST(HeldReturnsFolder, IsAPlainNameOfTheUserWithoutCase) {
    const fs::path toload = "/x/toload";
    EXPECT_EQ(HeldReturns::Folder(toload, "demo"), toload / "DEMO");
    EXPECT_EQ(HeldReturns::Folder(toload, "Rossi_2-b"), toload / "ROSSI_2-B");
    EXPECT_EQ(HeldReturns::Folder(toload, "../x"), toload / "%2E%2E%2FX");
    EXPECT_EQ(HeldReturns::Folder(toload, ""), toload / "%");
    for (const char* user : {"DEMO", "M.ROSSI", "../X", "%41", ""})
        EXPECT_EQ(uploadcmd::HeldUser(HeldReturns::Folder(toload, user).filename().string()), user) << user;
}

}  // namespace
}  // namespace returns_test
