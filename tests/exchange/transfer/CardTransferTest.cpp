// "Invia dati al palmare" into a temporary device folder: the refusals before any copy, the tree
// on the card and the copy program's arguments in order, the second card, the package size, the
// software update, and copies that fail (card removed, card full, program missing).
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>

#include "exchange/transfer/CardPhotoList.h"
#include "exchange/transfer/CardTransfer.h"
#include "exchange/transfer/DownloadBuild.h"
#include "exchange/transfer/HandheldStage.h"
#include "exchange/transfer/HandheldUpdate.h"
#include "exchange/transfer/frmTrasfPalm.h"
#include "foundation/files/ProgramFolders.h"
#include <sqlite3.h>

#include "platform/localdb/LocalDb.h"
#include "tests/exchange/transfer/TransferFixture.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/Undeletable.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFirstQuestion =
    "Attenzione, assicurarsi di aver fatto rientrare gli eventuali dati gi\xC3\xA0 presenti sul palmare!\r"
    "Premere NO per terminare lo scarico.";
constexpr const char* kDone = "Invio dati terminato!";
constexpr std::int64_t kNumber = 41;

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The files below a folder as relative paths.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

class CardTransferTest : public testing_support::TransferTest {
protected:
    void SetUp() override {
        TransferTest::SetUp();
        device = home / "device";
        fs::create_directories(device / "Scheda di memoria");
        fs::create_directories(device / "Scheda di memoria2");
        ::setenv("COLVARA_DEVICE", device.c_str(), 1);
        package = DownloadBuild::PackageFolder();
        fs::remove_all(package);
        writeFile(package / "Pelagrino_ppc.db", "main");
        // L682 with every kind of file; C933 without orthophotos.
        for (const char* f : {"default.tarvo_project", "Fogli.tarvo", "particelle.tarvo", "db_comu.db",
                              "tarvo.tarvo_union", "Fogli.tarvo_props", "particelle.tarvo_props", "tarvo_0.tarvo_jpeg",
                              "tarvo_1_0.tarvo_jpeg", "leggimi.txt", "note.bak"})
            writeFile(package / "L682" / f, f);
        for (const char* f : {"default.tarvo_project", "Fogli.tarvo", "db_comu.db", "tarvo.tarvo_union",
                              "Fogli.tarvo_props", "leggimi.txt"})
            writeFile(package / "C933" / f, f);
        writeTransit({"L682", "C933", "L682"});
        useCopyProgram("");
    }
    void TearDown() override {
        ::unsetenv("COLVARA_DEVICE");
        TransferTest::TearDown();
    }
    // A card whose L682 folder holds a photo and an info file without its photo, for a package
    // whose L682 database has one parcel; its photo folder.
    fs::path cardWithPhotos() {
        const fs::path photos = device / "Scheda di memoria" / "tarvo" / "L682" / "photo";
        writeFile(photos / "L682001200101001.jpg", "jpeg 1");
        writeFile(photos / "L682001200101001.dat", "info 1");
        writeFile(photos / "L682001200101002.DAT", "info 2, no photo");
        testing_support::makeComuneDb(package / "L682" / "db_comu.db",
                                      {{"PART_DICH", {testing_support::partDichRow("L682", 12, "00101", "", "A", 1, 1, 1, "N")}}});
        return photos;
    }
    // The list of what cardWithPhotos() wrote.
    static CardPhotoList::Photos cardsPhotos(const fs::path& photos) {
        return {{"l682001200101001", {HandheldUpdate::FileSha256((photos / "L682001200101001.dat").string()),
                                      HandheldUpdate::FileSha256((photos / "L682001200101001.jpg").string())}},
                {"l682001200101002", {HandheldUpdate::FileSha256((photos / "L682001200101002.DAT").string()), ""}}};
    }
    void writeTransit(const std::vector<std::string>& codes) {
        fs::remove(DownloadBuild::TransitPath());
        localdb::Database db = localdb::Database::create(DownloadBuild::TransitPath());
        db.execute("CREATE TABLE PART_DICH (COD_NAZIONALE TEXT)");
        for (const auto& c : codes) db.execute("INSERT INTO PART_DICH VALUES ('" + c + "')");
        db.close();
        ASSERT_TRUE(DownloadBuild::MarkComplete(package.string(), kNumber));
    }
    // DataFolder/RAPIFileCopy: a script that logs its arguments, runs `before` and then the real program.
    void useCopyProgram(const std::string& before) {
        const fs::path p = fs::path(CardTransfer::CopyProgram());
        fs::remove(p);
        std::ofstream(p) << "#!/bin/sh\nprintf '%s|' \"$@\" >>'" << (home / "copies.log").string() << "'\necho >>'"
                         << (home / "copies.log").string() << "'\n" << before << "\nexec '" << RAPIFILECOPY_PATH
                         << "' \"$@\"\n";
        fs::permissions(p, fs::perms::owner_all);
    }
    std::vector<std::string> copies() const {
        std::vector<std::string> out;
        std::ifstream in(home / "copies.log");
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Opens the window (the package is recorded as built) and clicks "Invia dati al palmare".
    void send(frmTrasfPalm& w, int card = 0) {
        w.show();
        w.cmbmemoria.setListIndex(card);
        w.cmdTrasf.click();
    }
    // A send from a new window that answers yes and ends with kDone.
    void sendToTheEnd() {
        expectQuestions();
        boxes.expectMessage(kDone);
        frmTrasfPalm w;
        send(w);
        w.unload();
        EXPECT_EQ(0u, boxes.pending());
    }
    void expectQuestions() {
        boxes.expectMessage(kFirstQuestion, prompt::Yes);
        // The package is not the download a newly opened window shows: the question names it.
        boxes.expectMessage("re:^Il pacchetto da inviare \xC3\xA8 lo scarico [0-9]+( \\(.*\\))?, non lo scarico [0-9]+ "
                            "mostrato\\.\r"
                            "I dati preparati hanno una dimensione di 1 Mb\rConfermi la copia sul palmare\\?$",
                            prompt::Yes);
    }

    fs::path device, package;
};

TEST_F(CardTransferTest, RefusalsStartNoCopy) {
    struct Case {
        const char* name;
        std::function<void(frmTrasfPalm&)> arrange;
    };
    const std::vector<Case> cases = {
        {"no to the first question", [&](frmTrasfPalm&) { boxes.expectMessage(kFirstQuestion, prompt::No); }},
        {"no card", [&](frmTrasfPalm& w) {
             w.cmbmemoria.setListIndex(-1);
             boxes.expectMessage(kFirstQuestion, prompt::Yes);
             boxes.expectMessage("Selezionare la scheda di memoria da utilizzare.");
         }},
        {"no to the size", [&](frmTrasfPalm&) {
             boxes.expectMessage(kFirstQuestion, prompt::Yes);
             boxes.expectMessage("re:I dati preparati hanno", prompt::No);
         }},
        {"no completion mark", [&](frmTrasfPalm&) {
             fs::remove(package / DownloadBuild::kCompleteMarker);
             boxes.expectMessage(kFirstQuestion, prompt::Yes);
             boxes.expectMessage("Nessun pacchetto da inviare: eseguire prima 'Scarica dati'.");
         }},
        {"no transit database", [&](frmTrasfPalm&) {
             fs::remove(DownloadBuild::TransitPath());
             boxes.expectMessage(kFirstQuestion, prompt::Yes);
             boxes.expectMessage("Nessun pacchetto da inviare: eseguire prima 'Scarica dati'.");
         }},
        {"transit database replaced since the build", [&](frmTrasfPalm&) {
             writeFile(package / DownloadBuild::kCompleteMarker, std::to_string(kNumber) + "\r\n1:1\r\n1:1\r\n");
             boxes.expectMessage(kFirstQuestion, prompt::Yes);
             boxes.expectMessage("Nessun pacchetto da inviare: eseguire prima 'Scarica dati'.");
         }},
        {"bad code in the transit database", [&](frmTrasfPalm&) {
             writeTransit({"L682", "../x"});
             boxes.expectMessage(kFirstQuestion, prompt::Yes);
             boxes.expectMessage("re:^Impossibile inviare i dati: codice comune non valido.*\\.\\./x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmTrasfPalm w;
        w.show();
        w.cmbmemoria.setListIndex(0);
        c.arrange(w);
        w.cmdTrasf.click();
        EXPECT_EQ(0u, boxes.pending());
        EXPECT_TRUE(copies().empty());
        EXPECT_TRUE(tree(device).empty());
        EXPECT_TRUE(w.cmdTrasf.enabled());
        EXPECT_FALSE(w.Label2.visible());
        w.unload();
        writeTransit({"L682", "C933"});
    }
}

TEST_F(CardTransferTest, SendsThePackageStepByStep) {
    const std::set<std::string> before = tree(package);
    expectQuestions();
    boxes.expectMessage(kDone);
    frmTrasfPalm w;
    send(w);
    const fs::path card = device / "Scheda di memoria";
    std::set<std::string> expected = {"tarvo/Pelagrino_ppc.db"};
    for (const std::string& f : tree(package / "L682"))
        if (f != "note.bak") expected.insert("tarvo/L682/" + f);
    expected.erase("tarvo/L682/leggimi.txt");
    for (const char* f : {"default.tarvo_project", "Fogli.tarvo", "db_comu.db", "tarvo.tarvo_union", "Fogli.tarvo_props"})
        expected.insert(std::string("tarvo/C933/") + f);
    expected.insert("tarvo/L682/photo/leggimi.txt");
    expected.insert("tarvo/C933/photo/leggimi.txt");
    // Empty over what SQLite would find beside each database.
    for (const char* db : {"tarvo/Pelagrino_ppc.db", "tarvo/L682/db_comu.db", "tarvo/C933/db_comu.db"})
        for (const char* suffix : {"-journal", "-wal", "-shm"}) expected.insert(std::string(db) + suffix);
    EXPECT_EQ(expected, tree(card));
    EXPECT_TRUE(tree(device / "Scheda di memoria2").empty());
    EXPECT_EQ("particelle.tarvo_props", testing_support::readFile(card / "tarvo" / "L682" / "particelle.tarvo_props"));
    EXPECT_EQ(before, tree(package));
    EXPECT_EQ("Trasferimento utilit\xC3\xA0 [L682]", w.lblcurrop.caption());
    EXPECT_TRUE(w.cmdTrasf.enabled());
    EXPECT_FALSE(w.Label2.visible());

    for (const std::string& f : expected)
        EXPECT_TRUE(f.find(".db-") == std::string::npos || fs::file_size(card / f) == 0) << f;

    // First the photo folders the card holds, looked for under both names (none on this card); then
    // one run per step with a match, in order; C933's orthophoto mask matches nothing and starts none.
    const std::string src = (package / "C933").string() + "/", src2 = (package / "L682").string() + "/";
    const std::string a = "/d|/q|/s=65536|", empty = CardTransfer::EmptyBesidesFolder();
    const std::vector<std::string> runs = copies();
    ASSERT_EQ(21u, runs.size());
    EXPECT_EQ(0u, runs[0].find(a + "/m=")) << runs[0];
    EXPECT_NE(std::string::npos, runs[0].find("|\\Scheda di memoria\\tarvo\\C933\\photo\\*.jpg|")) << runs[0];
    EXPECT_NE(std::string::npos, runs[3].find("|\\Scheda di memoria\\tarvo\\L682\\PHOTO\\*.jpg|")) << runs[3];
    EXPECT_EQ(a + empty + "Pelagrino_ppc.db-*|\\Scheda di memoria\\tarvo\\|", runs[4]);
    EXPECT_EQ(a + (package / "Pelagrino_ppc.db").string() + "|\\Scheda di memoria\\tarvo\\|", runs[5]);
    EXPECT_EQ(a + src + "*.tarvo_project|\\Scheda di memoria\\tarvo\\C933\\|", runs[6]);
    EXPECT_EQ(a + empty + "C933/*.db-*|\\Scheda di memoria\\tarvo\\C933\\|", runs[8]);
    EXPECT_EQ(a + src + "*.db|\\Scheda di memoria\\tarvo\\C933\\|", runs[9]);
    EXPECT_EQ(a + src + "leggimi.txt|\\Scheda di memoria\\tarvo\\C933\\photo\\|", runs[12]);
    EXPECT_EQ(a + src2 + "*.tarvo_jpeg|\\Scheda di memoria\\tarvo\\L682\\|", runs[19]);

    // Sending again to the second card.
    expectQuestions();
    boxes.expectMessage(kDone);
    w.cmbmemoria.setListIndex(1);
    w.cmdTrasf.click();
    EXPECT_EQ(expected, tree(device / "Scheda di memoria2"));
}

// A package built in one opening of the window is sent from a later one, the same package on the
// card; a rebuild of the same selection in a reopened window (a new number that marks nothing) is
// never a complete package, and it leaves nothing that can be sent.
TEST_F(CardTransferTest, BuiltPackageIsSentFromALaterOpening) {
    serverSql("DELETE FROM KEBOPLAV; DELETE FROM PALM_SCARICHI;"
              "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, MOTI_RICH, LAST) VALUES"
              " ('L682', 12, '00101', ' ', 12, 7, 0, 1), ('L682', 13, '00007', ' ', 12, 7, 0, 1)");
    const HandheldStage::Hooks hooks{.progress = nullptr,
                                     .maps = [](const std::string&) { return maps::MapPackageResult{.complete = true}; }};
    auto build = [&](frmTrasfPalm& w) {
        // What "Scarica dati" of that opening runs, the map servlet aside.
        return DownloadBuild::Run({.lines = {"L6820000 Comune - VARESE (VA)"}, .idLav = 7, .description = "Prova",
                                   .number = std::stoll(w.lblCodScarico.caption()), .user = "DEMO", .province = "012"},
                                  hooks);
    };
    std::string firstNumber;
    {
        frmTrasfPalm first;
        first.show();
        firstNumber = first.lblCodScarico.caption();
        ASSERT_TRUE(build(first).complete);
        // The window that built it names nothing: the package is the download it shows.
        EXPECT_EQ("", first.OtherPackage());
        first.unload();
    }
    const std::string built = testing_support::readFile(package / "L682" / "db_comu.db");
    // The reopened window shows a new number; it and the size question name the package that goes.
    frmTrasfPalm second;
    second.show();
    ASSERT_NE(firstNumber, second.lblCodScarico.caption());
    EXPECT_TRUE(second.lblPacchetto.visible());
    EXPECT_EQ("Da inviare al palmare: scarico " + firstNumber + " (Prova)", second.lblPacchetto.caption());
    boxes.expectMessage(kFirstQuestion, prompt::Yes);
    boxes.expectMessage("Il pacchetto da inviare \xC3\xA8 lo scarico " + firstNumber + " (Prova), non lo scarico " +
                            second.lblCodScarico.caption() + " mostrato.\rI dati preparati hanno una dimensione di 1 "
                            "Mb\rConfermi la copia sul palmare?",
                        prompt::Yes);
    boxes.expectMessage(kDone);
    send(second);
    second.unload();
    const fs::path card = device / "Scheda di memoria" / "tarvo";
    EXPECT_EQ(built, testing_support::readFile(card / "L682" / "db_comu.db"));
    EXPECT_TRUE(fs::exists(card / "Pelagrino_ppc.db"));
    EXPECT_FALSE(fs::exists(card / "C933"));  // a comune folder of an earlier package, not of this one

    frmTrasfPalm third;
    third.show();
    const DownloadBuild::Outcome again = build(third);
    EXPECT_FALSE(again.complete);
    ASSERT_EQ(1u, again.problems.size());
    EXPECT_NE(std::string::npos, again.problems[0].find("nessuna particella porta il numero di scarico " +
                                                        third.lblCodScarico.caption()))
        << again.problems[0];
    DownloadBuild::Sendable sendable;
    EXPECT_FALSE(DownloadBuild::SendablePackage(sendable));
    third.cmbmemoria.setListIndex(0);
    boxes.expectMessage(kFirstQuestion, prompt::Yes);
    boxes.expectMessage("Nessun pacchetto da inviare: eseguire prima 'Scarica dati'.");
    third.cmdTrasf.click();
    EXPECT_FALSE(third.lblPacchetto.visible());
    third.unload();
}

// A comune one of whose four tiles lies outside the orthophoto (the server answers 404): the
// build's box counts and names it, the package is sent, and the card holds every other file.
TEST_F(CardTransferTest, APackageWithAMissingTileIsSent) {
    serverSql("DELETE FROM KEBOPLAV; DELETE FROM PALM_SCARICHI; DELETE FROM KEBOFOTQ;"
              "DELETE FROM KEBOFGLC WHERE COD_NAZIONALE = 'L682'; DELETE FROM KEBOPART WHERE COD_NAZIONALE = 'L682';"
              "INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, ID_LAV, MOTI_RICH, LAST) VALUES"
              " ('L682', 12, '00101', ' ', 12, 7, 0, 1);"
              "INSERT INTO KEBOFGLC (COD_NAZIONALE, FOGLIO, ALLEGATO, SVILUPPO, TIPO, TAVOLA, SHAPE, SE_ROW_ID) VALUES"
              " ('L682', 12, '0', '0', 'F', 12, 'POLYGON((1000 500, 3100 500, 3100 1500, 1000 1500, 1000 500))', 1);"
              "INSERT INTO KEBOPART (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, DATA_FINE_VAL, SHAPE) VALUES"
              " ('L682', 12, '00101', ' ', '99991231000000', 'POLYGON((1100 600, 1400 600, 1400 900, 1100 900, 1100 600))');"
              "INSERT INTO KEBOFOTQ (VOLO, NOME, SHAPE) VALUES ('V1', 'f1.ecw', 'POLYGON((0 0, 3000 0, 3000 20000, 0 20000, 0 0))')");
    frmTrasfPalm w;
    w.show();
    w.lstFatti.addItem("L6820000 Comune - VARESE (VA)");
    w.lblelenco.setTag("7");
    w.txtDescr.setText("Prova");
    boxes.expectMessage("Scarico dati terminato!\nMappe del comune L682: 1 foto di sfondo su 4 non ricevute "
                        "(tarvo_2.tarvo_jpeg), vuote sulla mappa del palmare.");
    w.cmdScarica.click();
    EXPECT_EQ(std::stoll(w.lblCodScarico.caption()), w.completeDownload());
    EXPECT_FALSE(w.lblPacchetto.visible());
    // The package is the window's own: the question is the plain one.
    boxes.expectMessage(kFirstQuestion, prompt::Yes);
    boxes.expectMessage("re:^I dati preparati hanno una dimensione di [0-9]+ Mb\rConfermi la copia sul palmare\\?$",
                        prompt::Yes);
    boxes.expectMessage(kDone);
    send(w);
    const fs::path card = device / "Scheda di memoria" / "tarvo" / "L682";
    EXPECT_EQ((std::set<std::string>{"Fogli.tarvo", "Fogli.tarvo_props", "db_comu.db", "db_comu.db-journal",
                                     "db_comu.db-shm", "db_comu.db-wal", "default.tarvo_project",
                                     "particelle.tarvo", "particelle.tarvo_props", "photo/leggimi.txt",
                                     "tarvo.tarvo_union", "tarvo_0.tarvo_jpeg", "tarvo_1.tarvo_jpeg",
                                     "tarvo_1_0.tarvo_jpeg"}),
              tree(card));
    EXPECT_EQ(testing_support::readFile(package / "L682" / "tarvo_1.tarvo_jpeg"),
              testing_support::readFile(card / "tarvo_1.tarvo_jpeg"));
    w.unload();
}

// The last package's handheld stopped inside a save: its journal lies hot beside db_comu.db on
// the card. The new package's database, opened as the handheld opens it, holds the new package
// whole; nothing of the last one is played into it.
TEST_F(CardTransferTest, AnEarlierPackagesJournalOnTheCardIsNotPlayedIntoTheNewOne) {
    const auto parcels = [](int download, int count) {
        std::vector<testing_support::PackageRow> rows;
        for (int i = 1; i <= count; ++i) {
            std::string part = std::to_string(i);
            part.insert(part.begin(), 5 - part.size(), '0');
            auto r = testing_support::partDichRow("L682", 12, part, "", "A", 1, 512000 + i, 4512000, "N");
            r[11] = std::to_string(download);
            rows.push_back(r);
        }
        return rows;
    };
    const fs::path onCard = device / "Scheda di memoria" / "tarvo" / "L682" / "db_comu.db";
    testing_support::makeComuneDb(onCard, {{"PART_DICH", parcels(40, 30)}});
    testing_support::stopInsideSave(onCard, "UPDATE PART_DICH SET FLAG_LAVO = 'S'");
    ASSERT_GT(fs::file_size(onCard.string() + "-journal"), 0u);
    testing_support::makeMainDb(package / "Pelagrino_ppc.db", {{"L682", "VARESE", "VA"}}, {});
    testing_support::makeComuneDb(package / "L682" / "db_comu.db", {{"PART_DICH", parcels(41, 50)}});
    writeTransit({"L682"});

    expectQuestions();
    boxes.expectMessage(kDone);
    frmTrasfPalm w;
    send(w);
    EXPECT_EQ(0u, boxes.pending());

    sqlite3* h = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(onCard.c_str(), &h));
    const auto one = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string out = "(unreadable)";
        if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ("50|41|41|N", one("SELECT COUNT(*) || '|' || MIN(NUME_SCAR) || '|' || MAX(NUME_SCAR) || '|' || "
                                "GROUP_CONCAT(DISTINCT FLAG_LAVO) FROM PART_DICH"));
    EXPECT_EQ("ok", one("PRAGMA integrity_check"));
    sqlite3_close(h);
    EXPECT_TRUE(testing_support::readFile(package / "L682" / "db_comu.db") == testing_support::readFile(onCard));
}

// A card reused for the next package: the send lists what photos the card holds (by the info
// file's stem and the digests of both files) in the comune database it copies there; the
// package stays as built, and a comune whose card folder holds none gets its database as built.
// A list that cannot be written stops the send before anything reaches the card.
TEST_F(CardTransferTest, TheSendListsThePhotosTheCardHolds) {
    const fs::path card = device / "Scheda di memoria" / "tarvo";
    const fs::path photos = cardWithPhotos();
    const std::string built = testing_support::readFile(package / "L682" / "db_comu.db");
    sendToTheEnd();
    EXPECT_EQ(built, testing_support::readFile(package / "L682" / "db_comu.db")) << "the package stays as built";
    EXPECT_EQ("db_comu.db", testing_support::readFile(card / "C933" / "db_comu.db"));
    const CardPhotoList::List sent = CardPhotoList::Load((card / "L682" / "db_comu.db").string());
    ASSERT_EQ(CardPhotoList::State::Listed, sent.state);
    EXPECT_EQ(cardsPhotos(photos), sent.photos);
    // The same name with the same bytes is held; other bytes, another name or a photo where none was are not.
    const std::string dat1 = (photos / "L682001200101001.dat").string(), jpg1 = (photos / "L682001200101001.jpg").string();
    EXPECT_TRUE(CardPhotoList::Holds(sent, "L682001200101001", dat1, jpg1));
    EXPECT_TRUE(CardPhotoList::Holds(sent, "L682001200101002", (photos / "L682001200101002.DAT").string(), ""));
    EXPECT_FALSE(CardPhotoList::Holds(sent, "L682001200101002", (photos / "L682001200101002.DAT").string(), jpg1));
    EXPECT_FALSE(CardPhotoList::Holds(sent, "L682001200101003", dat1, jpg1));
    writeFile(photos / "L682001200101001.jpg", "jpeg 1, taken again");
    EXPECT_FALSE(CardPhotoList::Holds(sent, "L682001200101001", dat1, jpg1));

    // A package database that takes no table: nothing goes to the card.
    writeFile(package / "L682" / "db_comu.db", "db_comu.db");
    fs::remove_all(card / "C933");
    fs::remove(card / "Pelagrino_ppc.db");
    const std::set<std::string> onCard = tree(device);
    expectQuestions();
    boxes.expectMessage("re:^Invio dati interrotto al passo \"Elenco foto sul palmare \\[L682\\]\": elenco delle foto "
                        "presenti sul palmare non scritto in .*db_comu\\.db: .*\\.\rI dati sul PC non sono stati modificati\\.$");
    frmTrasfPalm again;
    send(again);
    again.unload();
    EXPECT_EQ(0u, boxes.pending());
    EXPECT_EQ(onCard, tree(device));
}

// The same package sent again to the card that holds it: the photos the handheld took since the
// first send are this package's own and go unlisted; only what that send listed, with the same
// bytes, stays an earlier package's. A card holding another download's database (or one that
// cannot be read) has every photo listed, as has a card whose list cannot be read.
TEST_F(CardTransferTest, APackageSentAgainToItsCardListsNoneOfItsOwnPhotos) {
    const fs::path card = device / "Scheda di memoria" / "tarvo";
    const fs::path onCard = card / "L682" / "db_comu.db";
    const auto comuneDb = [](const fs::path& path, const char* download) {
        auto r = testing_support::partDichRow("L682", 12, "00101", "", "A", 1, 1, 1, "N");
        r[11] = download;
        testing_support::makeComuneDb(path, {{"PART_DICH", {r}}});
    };
    const auto exec = [](const fs::path& db, const std::string& sql) {
        sqlite3* h = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), &h));
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(h);
        sqlite3_close(h);
    };
    struct Case {
        const char* name;
        const char* cardDownload;  // "" for no database on the card, "!" for one that is no database
        bool firstSendListed001;   // the card's database lists photo 001 as an earlier package's
        std::string after;         // run on the card's database after it is written
        bool retaken;              // photo 001 taken again since (other bytes)
        std::set<std::string> listed;
    };
    const std::set<std::string> all = {"l682001200101001", "l682001200101002"};
    const std::vector<Case> cases = {
        {"same download, 001 listed before", "7", true, "", false, {"l682001200101001"}},
        {"same download, nothing listed before", "7", false, "", false, {}},
        {"same download, 001 listed but taken again", "7", true, "", true, {}},
        {"same download, its list damaged", "7", true, "UPDATE FOTO_ALL_INVIO SET IMPRONTA_INFO = 'x'", false, all},
        {"another download", "8", false, "", false, all},
        {"no database on the card", "", false, "", false, all},
        {"a card database that is no database", "!", false, "", false, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(card);
        const fs::path photos = cardWithPhotos();
        comuneDb(package / "L682" / "db_comu.db", "7");
        if (std::string(c.cardDownload) == "!") {
            writeFile(onCard, "not a database");
        } else if (*c.cardDownload) {
            comuneDb(onCard, c.cardDownload);
            CardPhotoList::Photos first;
            if (c.firstSendListed001) first = {*cardsPhotos(photos).begin()};
            std::string why;
            if (!first.empty()) ASSERT_TRUE(CardPhotoList::Write(onCard.string(), first, why)) << why;
            if (!c.after.empty()) exec(onCard, c.after);
        }
        if (c.retaken) writeFile(photos / "L682001200101001.jpg", "jpeg 1, taken again");
        sendToTheEnd();
        const CardPhotoList::List sent = CardPhotoList::Load(onCard.string());
        std::set<std::string> names;
        for (const auto& [name, digests] : sent.photos) names.insert(name);
        EXPECT_EQ(c.listed, names);
        EXPECT_EQ(c.listed.empty() ? CardPhotoList::State::Absent : CardPhotoList::State::Listed, sent.state);
        EXPECT_EQ(testing_support::readFile(package / "L682" / "db_comu.db") == testing_support::readFile(onCard),
                  c.listed.empty())
            << "a database with nothing to list goes as built";
    }
}

// The card's database of this download beside a journal the handheld never plays (one written
// for another database: another download's, larger, its save interrupted; one that is no regular
// file), or beside its own log: the send's copy that tells which download the card holds plays
// what the handheld plays and nothing else. The photo taken since the first send goes unlisted,
// the one that send listed stays listed.
TEST_F(CardTransferTest, TheCardsDownloadIsReadWithWhatTheHandheldPlays) {
    const fs::path onCard = device / "Scheda di memoria" / "tarvo" / "L682" / "db_comu.db";
    const fs::path journal = onCard.string() + "-journal";
    const auto comuneDb = [](const fs::path& path, const char* download) {
        auto r = testing_support::partDichRow("L682", 12, "00101", "", "A", 1, 1, 1, "N");
        r[11] = download;
        testing_support::makeComuneDb(path, {{"PART_DICH", {r}}});
    };
    const fs::path other = home / "altro" / "db_comu.db";
    const std::vector<std::pair<std::string, std::function<void()>>> besides = {
        {"another database's journal",
         [&] {
             fs::create_directories(other.parent_path());
             comuneDb(other, "8");
             sqlite3* h = nullptr;
             ASSERT_EQ(SQLITE_OK, sqlite3_open(other.c_str(), &h));
             EXPECT_EQ(SQLITE_OK, sqlite3_exec(h, "CREATE TABLE ALTRO (X); INSERT INTO ALTRO VALUES (randomblob(20000))",
                                               nullptr, nullptr, nullptr));
             sqlite3_close(h);
             testing_support::stopInsideSave(other, "UPDATE PART_DICH SET FLAG_LAVO = 'S'");
             fs::copy_file(other.string() + "-journal", journal, fs::copy_options::overwrite_existing);
         }},
        {"a FIFO", [&] { ASSERT_EQ(0, ::mkfifo(journal.c_str(), 0600)); }},
        // Its own log (a save in it) stays: the copy reads the database as the handheld does.
        {"its own log",
         [&] {
             const fs::path kept = home / "wal";
             fs::create_directories(kept);
             sqlite3* h = nullptr;
             ASSERT_EQ(SQLITE_OK, sqlite3_open(onCard.c_str(), &h));
             EXPECT_EQ(SQLITE_OK, sqlite3_exec(h, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                                                  "UPDATE PART_DICH SET FLAG_LAVO = 'S'",
                                               nullptr, nullptr, nullptr));
             for (const char* suffix : {"", "-wal"})
                 fs::copy_file(onCard.string() + suffix, kept / (std::string("db") + suffix),
                               fs::copy_options::overwrite_existing);
             sqlite3_close(h);
             for (const char* suffix : {"", "-wal"})
                 fs::copy_file(kept / (std::string("db") + suffix), onCard.string() + suffix,
                               fs::copy_options::overwrite_existing);
             ASSERT_GT(fs::file_size(onCard.string() + "-wal"), 32u);
         }},
    };
    for (const auto& [name, lay] : besides) {
        SCOPED_TRACE(name);
        fs::remove_all(onCard.parent_path());
        const fs::path photos = cardWithPhotos();
        comuneDb(package / "L682" / "db_comu.db", "7");
        comuneDb(onCard, "7");
        std::string why;
        ASSERT_TRUE(CardPhotoList::Write(onCard.string(), {*cardsPhotos(photos).begin()}, why)) << why;
        lay();
        sendToTheEnd();
        const CardPhotoList::List sent = CardPhotoList::Load(onCard.string());
        std::set<std::string> names;
        for (const auto& [stem, digests] : sent.photos) names.insert(stem);
        EXPECT_EQ(std::set<std::string>{"l682001200101001"}, names);
    }
}

// What an earlier send left in its work folder and could not remove (files of a card it listed,
// a database of another package) is neither listed as on this card nor sent to it.
TEST_F(CardTransferTest, AnEarlierSendsLeftoversAreNeitherListedNorSent) {
    const fs::path card = device / "Scheda di memoria" / "tarvo";
    const fs::path photos = cardWithPhotos();
    const fs::path earlier = fs::path(TempFolder) / "invio" / "L682";
    const std::vector<fs::path> stuck = {earlier / "foto" / "L682001200101009.dat", earlier / "foto" / "L682001200101002.jpg",
                                         earlier / "db_vecchio.db"};
    for (const fs::path& f : stuck) writeFile(f, "an earlier send's");
    bool undeletable = true;
    for (const fs::path& f : stuck) undeletable = testing_support::makeUndeletable(f, true) && undeletable;
    struct PutBack {
        const std::vector<fs::path>& files;
        ~PutBack() {
            for (const fs::path& f : files) testing_support::makeUndeletable(f, false);
        }
    } putBack{stuck};
    if (!undeletable) GTEST_SKIP() << "no way to make a file undeletable here";

    sendToTheEnd();
    const CardPhotoList::List sent = CardPhotoList::Load((card / "L682" / "db_comu.db").string());
    ASSERT_EQ(CardPhotoList::State::Listed, sent.state);
    EXPECT_EQ(cardsPhotos(photos), sent.photos);
    EXPECT_FALSE(fs::exists(card / "L682" / "db_vecchio.db"));
}

// Every state of a comune database's list: none without the table or the file (an older
// station, a card without photos), damaged for anything the send does not write.
TEST_F(CardTransferTest, AListOfTheCardsPhotosIsReadOnlyAsTheSendWroteIt) {
    const std::string digest(64, 'a');
    struct Case {
        const char* name;
        std::string sql;  // on a fresh comune database; "-" for no file, "!" for a file that is no database
        CardPhotoList::State state;
        std::size_t photos;
    };
    const std::vector<Case> cases = {
        {"no file", "-", CardPhotoList::State::Absent, 0},
        {"no table (an older station)", "", CardPhotoList::State::Absent, 0},
        {"listed", "INSERT INTO FOTO_ALL_INVIO VALUES ('l682001200101001', '" + digest + "', NULL), ('l682001200101002', '" +
                       digest + "', '" + digest + "')",
         CardPhotoList::State::Listed, 2},
        {"empty", "SELECT 1", CardPhotoList::State::Listed, 0},
        {"a digest missing", "INSERT INTO FOTO_ALL_INVIO VALUES ('l682001200101001', '', NULL)", CardPhotoList::State::Damaged, 0},
        {"a digest cut short", "INSERT INTO FOTO_ALL_INVIO VALUES ('l682001200101001', 'abc', NULL)", CardPhotoList::State::Damaged, 0},
        {"a name not as the card compares it",
         "INSERT INTO FOTO_ALL_INVIO VALUES ('L682001200101001', '" + digest + "', NULL)", CardPhotoList::State::Damaged, 0},
        {"other columns", "DROP TABLE FOTO_ALL_INVIO; CREATE TABLE FOTO_ALL_INVIO (X)", CardPhotoList::State::Damaged, 0},
        {"no database", "!", CardPhotoList::State::Damaged, 0},
    };
    const fs::path db = home / "lista" / "db_comu.db";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(db.parent_path());
        if (c.sql == "!") writeFile(db, "not a database");
        if (c.sql != "-" && c.sql != "!") {
            testing_support::makeComuneDb(db, {{"PART_DICH", {}}});
            std::string why;
            if (!c.sql.empty()) ASSERT_TRUE(CardPhotoList::Write(db.string(), {}, why)) << why;
            sqlite3* h = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), &h));
            if (!c.sql.empty()) EXPECT_EQ(SQLITE_OK, sqlite3_exec(h, c.sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(h);
            sqlite3_close(h);
        }
        const CardPhotoList::List list = CardPhotoList::Load(db.string());
        EXPECT_EQ(c.state, list.state);
        EXPECT_EQ(c.photos, list.photos.size());
        EXPECT_FALSE(CardPhotoList::Holds(list, "l682001200101003", db.string(), ""));
    }
}

TEST_F(CardTransferTest, StepsOfThePackage) {
    DataFolder = "/st";
    const auto steps = CardTransfer::PackageSteps("\\Scheda di memoria2\\", {"C933"});
    const std::string empty = CardTransfer::EmptyBesidesFolder();
    const std::vector<std::vector<std::string>> expected = {
        {"Trasferimento Db Principale", empty + "Pelagrino_ppc.db-*", "\\Scheda di memoria2\\tarvo\\"},
        {"Trasferimento Db Principale", "/st/tmp/palmare/Pelagrino_ppc.db", "\\Scheda di memoria2\\tarvo\\"},
        {"Trasferimento Project [C933]", "/st/tmp/palmare/C933/*.tarvo_project", "\\Scheda di memoria2\\tarvo\\C933\\"},
        {"Trasferimento dati vettoriali [C933]", "/st/tmp/palmare/C933/*.tarvo", "\\Scheda di memoria2\\tarvo\\C933\\"},
        {"Trasferimento Elenchi particelle [C933]", empty + "C933/*.db-*", "\\Scheda di memoria2\\tarvo\\C933\\"},
        {"Trasferimento Elenchi particelle [C933]", "/st/tmp/palmare/C933/*.db", "\\Scheda di memoria2\\tarvo\\C933\\"},
        {"Trasferimento Quadri unione [C933]", "/st/tmp/palmare/C933/*.tarvo_union", "\\Scheda di memoria2\\tarvo\\C933\\"},
        {"Trasferimento file di propriet\xC3\xA0 [C933]", "/st/tmp/palmare/C933/*.tarvo_props",
         "\\Scheda di memoria2\\tarvo\\C933\\"},
        {"Trasferimento Ortofoto [C933]", "/st/tmp/palmare/C933/*.tarvo_jpeg", "\\Scheda di memoria2\\tarvo\\C933\\"},
        {"Trasferimento utilit\xC3\xA0 [C933]", "/st/tmp/palmare/C933/leggimi.txt",
         "\\Scheda di memoria2\\tarvo\\C933\\photo\\"},
    };
    ASSERT_EQ(expected.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(expected[i], (std::vector<std::string>{steps[i].text, steps[i].source, steps[i].target}));
}

TEST_F(CardTransferTest, PackageSizeInMegabytes) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {2'500'000, "3"}, {1'048'576, "1"}, {1'048'577, "2"}, {0, "0"}, {3LL << 30, "3072"}};
    for (const auto& [bytes, mb] : cases)
        EXPECT_EQ("I dati preparati hanno una dimensione di " + mb + " Mb\rConfermi la copia sul palmare?",
                  CardTransfer::SizeQuestion(bytes));
    // Summed in 64 bits: a sparse orthophoto of 2.5 GiB counts; a file outside the masks does not.
    fs::resize_file(package / "L682" / "tarvo_0.tarvo_jpeg", 5LL << 29);
    fs::resize_file(package / "L682" / "note.bak", 1 << 20);
    EXPECT_GT(CardTransfer::PackageSize(package.string(), {"L682", "C933"}), 5LL << 29);
    EXPECT_LT(CardTransfer::PackageSize(package.string(), {"L682", "C933"}), (5LL << 29) + 1000);
    EXPECT_EQ(4, CardTransfer::PackageSize(package.string(), {}));
}

TEST_F(CardTransferTest, FailedCopyStopsAtItsStep) {
    struct Case {
        const char* name;
        std::string before;  // shell lines run by the copy program before the real one
        bool removeProgram;
        const char* message;
    };
    const std::string count = (home / "runs").string();
    const std::vector<Case> cases = {
        {"card removed while its photos are looked for",
         "echo x >>'" + count + "'; [ $(wc -l <'" + count + "') -eq 3 ] && rm -rf '" + device.string() + "'", false,
         "re:^Invio dati interrotto al passo \"Elenco foto sul palmare \\[L682\\]\": RAPIFileCopy: dispositivo non "
         "collegato: .*\\.\rI dati sul PC non sono stati modificati\\.$"},
        {"card removed on the fourth copy of the package",
         "echo x >>'" + count + "'; [ $(wc -l <'" + count + "') -eq 8 ] && rm -rf '" + device.string() + "'", false,
         "re:^Invio dati interrotto al passo \"Trasferimento dati vettoriali \\[C933\\]\": RAPIFileCopy: dispositivo non "
         "collegato: .*\\.\rI dati sul PC non sono stati modificati\\.$"},
        {"card full", "ulimit -f 0", false,
         "re:^Invio dati interrotto al passo \"Trasferimento Db Principale\": RAPIFileCopy: copia non riuscita: "
         ".*Pelagrino_ppc\\.db \\(spazio esaurito\\)\\.\rI dati sul PC non sono stati modificati\\.$"},
        {"copy program missing", "", true,
         "re:^Invio dati interrotto al passo \"Elenco foto sul palmare \\[C933\\]\": programma di copia non avviabile: .*"},
    };
    const std::set<std::string> before = tree(package);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(device / "Scheda di memoria");
        fs::remove(count);
        useCopyProgram(c.before);
        if (c.removeProgram) fs::remove(CardTransfer::CopyProgram());
        expectQuestions();
        boxes.expectMessage(c.message);
        frmTrasfPalm w;
        send(w);
        EXPECT_EQ(0u, boxes.pending());
        EXPECT_EQ(before, tree(package));
        EXPECT_TRUE(fs::exists(DownloadBuild::TransitPath()));
        EXPECT_TRUE(w.cmdTrasf.enabled());
        EXPECT_FALSE(w.Label2.visible());
        w.unload();
        fs::remove_all(device);
    }
}

// Writes DataFolder/aggpalm.zip with the entries; returns its hash.
std::string writeArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string path = HandheldUpdate::ArchivePath();
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8);
    zip_close(z);
    return HandheldUpdate::FileSha256(path);
}

TEST_F(CardTransferTest, SoftwareUpdateOnlyFromAVerifiedArchive) {
    const fs::path program = device / "Scheda di memoria" / "Pelagrino";
    const auto setHash = [&](const std::string& h) {
        std::ofstream(fs::path(DataFolder) / "defaults.ini") << "[AGGIO]\r\nVERSION=3.05\r\nAGGPALM_SHA256=" << h << "\r\n";
    };
    // Verified: every file lands flat in Pelagrino/ with the warning file, before the main database.
    std::string hash = writeArchive({{"pelandra", "bin"}, {"lib/plugins/mappa.so", "so"}, {"pelandra.ini", "ini"}});
    setHash(hash);
    expectQuestions();
    boxes.expectMessage(kDone);
    {
        frmTrasfPalm w;
        send(w);
        EXPECT_EQ((std::set<std::string>{"leggimi.txt", "mappa.so", "pelandra", "pelandra.ini"}), tree(program));
        ASSERT_FALSE(copies().empty());
        EXPECT_NE(std::string::npos, copies()[0].find("\\Scheda di memoria\\Pelagrino\\|"));
        w.unload();
    }
    fs::remove_all(program);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string hash;  // "=" for the archive's own
        const char* message;
    };
    const std::vector<Case> cases = {
        {"wrong hash", {{"pelandra", "bin"}}, std::string(64, 'a'), HandheldUpdate::kNotVerified},
        {"no hash", {{"pelandra", "bin"}}, "", HandheldUpdate::kNotVerified},
        {"climbing entry", {{"ok", "1"}, {"../x", "2"}}, "=", "re:^Aggiornamento software del palmare non installato: .*\\.\\./x"},
        {"absolute entry", {{"/etc/x", "2"}}, "=", "re:^Aggiornamento software del palmare non installato: .*/etc/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string h = writeArchive(c.entries);
        setHash(c.hash == "=" ? h : c.hash);
        expectQuestions();
        boxes.expectMessage(c.message);
        boxes.expectMessage(kDone);
        frmTrasfPalm w;
        send(w);
        EXPECT_FALSE(fs::exists(program));
        EXPECT_TRUE(fs::exists(device / "Scheda di memoria" / "tarvo" / "Pelagrino_ppc.db"));
        EXPECT_FALSE(fs::exists(fs::path(TempFolder) / "aggpalm" / "ok"));
        w.unload();
    }
    // An archive that unpacks to more than the cap stops there and leaves nothing of itself.
    setHash(writeArchive({{"ok", "1"}, {"big.bin", std::string(1 << 20, '\0')}}));
    const HandheldUpdate::Result big = HandheldUpdate::Install("\\Scheda di memoria\\", nullptr, 300 << 10);
    EXPECT_EQ(HandheldUpdate::Status::NotInstalled, big.status);
    EXPECT_NE(std::string::npos, big.message.find("troppo grande")) << big.message;
    EXPECT_EQ((std::set<std::string>{"leggimi.txt"}), tree(fs::path(TempFolder) / "aggpalm"));
    EXPECT_FALSE(fs::exists(program));
    // Without the archive there is no update step.
    fs::remove(HandheldUpdate::ArchivePath());
    EXPECT_EQ(HandheldUpdate::Status::NoArchive, HandheldUpdate::Install("\\Scheda di memoria\\", nullptr).status);
    EXPECT_FALSE(fs::exists(program));
}

}  // namespace
