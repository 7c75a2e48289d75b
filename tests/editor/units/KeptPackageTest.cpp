// The kept package against a stand-in of its own per test (a save changes the server): unsaved
// changes outlive a run that ends as a kill ends it, the next load asks, Yes puts the package and
// its new document back, No drops it, and a save or Yes to losing the changes removes it.
#include <fstream>
#include <functional>
#include <thread>

#include "editor/units/PackageSave.h"
#include "editor/units/WorkJournal.h"
#include "foundation/server/SidSde.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "tests/editor/units/WorkspaceFixture.h"
#include "tests/support/Undeletable.h"

namespace {

namespace fs = std::filesystem;

class KeptPackageTest : public WorkspaceFixture {
protected:
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        // The demo's flat held by a unit of another parcel too would stop every save.
        serverSql("UPDATE KEBOCIVI_UIU SET INTERNO=2 WHERE PKID_UIU=110");
        WorkspaceFixture::SetUp();
        fs::create_directories(current());
    }
    static fs::path current() { return fs::path(DownloadFolder) / "current"; }
    static fs::path kept() { return frmFltUIU::PacchettoConservato(); }
    static std::string keptRows(const std::string& sql) { return SqliteRows(kept(), sql); }

    // Through the window's commands: unit 101 (number 2) cancelled, unit 103 changed in the
    // editor with a new picture.
    void change() {
        select("U101");
        W().cmdRimuovi.click();
        W().EditorUiu = [](localdb::Database& db, std::int32_t pk, std::int32_t, bool) {
            db.execute("UPDATE UIU SET OPERAZIONE=1, NOTE='Rifatto' WHERE PKID_UIU=" + std::to_string(pk));
            db.execute("INSERT INTO IMMUIU (UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE, STATO, PKID_UIU) VALUES (3, 9, "
                       "'103_9.JPG', 'Vista', 1, 103)");
            std::ofstream(current() / "103_9.JPG") << "jpeg";
            return frmFltUIU::EsitoEditor{1, pk};
        };
        select("U103");
        W().cmdModifica.click();
    }
    // What a kill and a new start leave: the files outside the temp folder, none of the run's
    // state, the package and current/ emptied; then the window's first activation.
    static void killAndStart() {
        W().DbUiu.close();
        W().DbUiuAperto = 0;
        W().unload();
        fs::remove(pkg());
        for (const fs::directory_entry& e : fs::directory_iterator(current())) fs::remove(e.path());
        ParticellaCorrente = {};
        W().load();
        W().ApriDbUiu();
        ASSERT_EQ(1, W().DbUiuAperto);
    }
    // What a save of change() the server took leaves, however its answer came: the cancel and
    // the new version once each, the picture's row and file on the server, nothing kept or waiting.
    void expectHeldOnce() {
        const std::string db = server->dbPath().string();
        EXPECT_EQ("1", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00101' AND NOTE='Rifatto'"));
        EXPECT_EQ("1", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE PKID_UIU=101 AND DATA_FINE_VAL<>'99991231000000'"));
        EXPECT_EQ("1", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU_IMM WHERE NOMEFILE='580_3_9.JPG'"));
        EXPECT_EQ("jpeg", testing_support::readFile(server->filesDir() / "580_3_9.JPG"));
        EXPECT_FALSE(fs::exists(kept()));
        EXPECT_FALSE(fs::exists(frmFltUIU::CartellaInvio()));
        std::error_code ec;
        EXPECT_TRUE(!fs::exists(frmFltUIU::DocumentiInAttesa()) || fs::is_empty(frmFltUIU::DocumentiInAttesa(), ec));
        EXPECT_FALSE(W().InvioInCorso());
    }
    // change() with every answer to its batch lost: the three sends are cut after the commit.
    void changeAndLoseEveryAnswer() {
        serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
        corr();
        change();
        for (int i = 0; i < 3; ++i) server->fault("cut", "", "execute");
    }
    // The save's every send goes without an answer and the program is killed at the remote
    // layer's box, the batch's record left behind.
    void killWhileNoAnswerCame() {
        changeAndLoseEveryAnswer();
        struct Killed {};
        boxes.expectMessage("re:interrotta", prompt::OK, "SQL").whileShown([] { throw Killed{}; });
        EXPECT_THROW(W().cmdSave_Click(), Killed);
    }
    // The box of change()'s save taken at a later click, start or end.
    static std::string received() {
        return std::string("re:^") + frmFltUIU::kSalvataggioRicevuto +
               "[0-9/]{10} [0-9:]{8} \\(VARESE foglio 12 particella 101\\)\\.\rSalvataggio "
               "completato: 2 unit\xC3\xA0 salvate, 1 documento inviato\\.$";
    }
    // A start and a load that settle change()'s save: the transformation check's box, the save's.
    void startAndFindTheSaveTaken() {
        killAndStart();
        boxes.expectMessage("re:^Una o pi");
        boxes.expectMessage(received());
        corr();
        EXPECT_EQ(0, boxes.pending());
        expectHeldOnce();
    }
    void endWhileUnknown(bool answeredAtTheEnd) {
        changeAndLoseEveryAnswer();
        boxes.expectMessage("re:interrotta", prompt::OK, "SQL");
        boxes.expectMessage(frmFltUIU::kEsitoIgnoto);
        W().cmdSave_Click();
        ASSERT_TRUE(W().InvioInCorso());
        if (answeredAtTheEnd) {
            boxes.expectMessage("re:^Una o pi");
            boxes.expectMessage(received());
            EXPECT_TRUE(W().LasciaPacchetto());
            EXPECT_EQ(0, boxes.pending());
            expectHeldOnce();
            return;
        }
        server->fault("cut", "", "applied");
        boxes.expectMessage("re:^Il server non ha confermato il salvataggio: la risposta non \xC3\xA8 arrivata\\.\r"
                            "Le modifiche restano conservate");
        EXPECT_TRUE(W().LasciaPacchetto());
        EXPECT_EQ(0, boxes.pending());
        EXPECT_TRUE(fs::exists(kept()));
        EXPECT_TRUE(fs::exists(frmFltUIU::CartellaInvio()));

        startAndFindTheSaveTaken();
    }
    // As killWhileNoAnswerCame, but no send of the batch reaches the server.
    void killWhileTheBatchNeverArrived() {
        serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
        corr();
        change();
        for (int i = 0; i < 3; ++i) server->fault("garbage", "", "execute");
        struct Killed {};
        boxes.expectMessage("re:", prompt::OK, "SQL").whileShown([] { throw Killed{}; });
        EXPECT_THROW(W().cmdSave_Click(), Killed);
        ASSERT_EQ("0", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Rifatto'"));
    }
    // killWhileTheBatchNeverArrived, ROSSI closing unit `pk` while the program is down, a start
    // whose offer is taken, and the save: stopped by the check, whose offer to load again gets `reload`.
    void saveAfterRossiBetweenTheRuns(int pk, prompt::Answer reload) {
        killWhileTheBatchNeverArrived();
        serverSql("UPDATE KEBOUIU SET DATA_FINE_VAL='20260101000000', UTENTE_FINE='ROSSI' WHERE PKID_UIU=" +
                  std::to_string(pk));
        killAndStart();
        boxes.expectMessage(question(), prompt::Yes);
        corr();
        boxes.expectMessage(std::string("re:^") + frmFltUIU::kCambiataSulServer + ".*da ROSSI", reload);
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
    }
    // killWhileTheBatchNeverArrived, a start that finds the batch absent and whose offer is taken,
    // the batch's first send landing then if `landsLate`, and the save: the server holds it once,
    // under its first id, and no box takes the clerk's own rows for another's.
    void absentAtAStartThenSaved(bool landsLate) {
        killWhileTheBatchNeverArrived();
        const std::optional<workjournal::Lotto> first = workjournal::LeggiRegistrazione(frmFltUIU::CartellaUtente());
        ASSERT_TRUE(first);
        killAndStart();
        boxes.expectMessage(question(), prompt::Yes);
        corr();
        EXPECT_EQ(0, boxes.pending());
        if (landsLate) ASSERT_EQ(0, SidSde::ExecuteSql(CurrentUser, first->batch, 1, first->id));
        boxes.expectMessage("re:^Una o pi");
        boxes.expectMessage(received());
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
        for (const prompt::Message& m : boxes.messages)
            EXPECT_EQ(std::string::npos, m.text.find(frmFltUIU::kCambiataSulServer)) << m.text;
        expectHeldOnce();
        EXPECT_EQ("1", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM STANDIN_REQUESTS WHERE ID='" + first->id + "'"));
    }
    // The unit editor's next save of a unit: its note "Dopo".
    void editLater() {
        W().EditorUiu = [](localdb::Database& db, std::int32_t pk, std::int32_t, bool) {
            db.execute("UPDATE UIU SET OPERAZIONE=1, NOTE='Dopo' WHERE PKID_UIU=" + std::to_string(pk));
            return frmFltUIU::EsitoEditor{1, pk};
        };
    }
    // change() saved, its answer whole.
    void changeAndSave() {
        corr();
        change();
        boxes.expectMessage("re:^Una o pi");
        boxes.expectMessage("re:^Salvataggio completato: ");
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
    }
    // An edit after it all, saved once.
    void saveLaterEdit() {
        editLater();
        select("U104");
        W().cmdModifica.click();
        boxes.expectMessage("re:^Una o pi");
        boxes.expectMessage("re:^Salvataggio completato: 1 unit");
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ("1", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Dopo'"));
        EXPECT_EQ("1", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Rifatto'"));
    }
    // Until the clock's second, as the program stamps it, has moved past the present one (and so
    // past every save before it).
    static void waitForTheNextSecond() {
        const std::string now = UtilityVarie::GetNowStamp();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (UtilityVarie::GetNowStamp() <= now) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the clock stands at " << now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    static std::string question() {
        return "re:^Le modifiche della particella VARESE foglio 12 particella 101 del "
               "[0-9]{2}/[0-9]{2}/20[0-9]{2} [0-9:]{8} non sono state salvate\\.\rRiprendere le modifiche non "
               "salvate\\?$";
    }
};

TEST_F(KeptPackageTest, YesAfterAKillTakesTheChangesBackAndTheSaveEndsTheCopy) {
    W().WorkListId = [] { return std::int32_t{7}; };
    corr();
    EXPECT_FALSE(fs::exists(kept())) << "nothing unsaved, nothing kept";
    change();
    EXPECT_EQ("101|4;103|1", keptRows("SELECT PKID_UIU, OPERAZIONE FROM UIU WHERE OPERAZIONE > 0 ORDER BY 1"));
    EXPECT_EQ("4|L682|12|00101| |7|1250.5",
              keptRows("SELECT LIVELLO, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ID_LAV, AREA FROM CONSERVATO"));

    killAndStart();
    EXPECT_FALSE(fs::exists(current() / "103_9.JPG"));
    // Another parcel made current: the question names the kept one, and Yes makes it current.
    W().WorkListId = [] { return std::int32_t{0}; };
    boxes.expectMessage(question(), prompt::Yes);
    corr("00102");
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("00101", ParticellaCorrente.PARTICELLA);
    EXPECT_EQ("PARTICELLA: 101", W().lblParticella.caption());
    EXPECT_EQ("1250.5", W().txtSupPart.text());
    EXPECT_EQ(1, W().Modificabile);
    EXPECT_EQ(7, W().IdLavPacchetto);
    EXPECT_EQ("U1::1 U101:Can:2 U103:Mod:3 U104::4 U105::5 U106::6", listRows());
    EXPECT_EQ("Rifatto", local("SELECT NOTE FROM UIU WHERE PKID_UIU=103"));
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM sqlite_master WHERE name='CONSERVATO'"));
    EXPECT_TRUE(fs::exists(current() / "103_9.JPG"));
    EXPECT_TRUE(fs::exists(kept())) << "still unsaved";

    // The save sends it all and the copy goes.
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage("re:^Salvataggio completato: ");
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("Rifatto", SqliteRows(server->dbPath(), "SELECT NOTE FROM KEBOUIU WHERE UNIMM=3 AND PARTICELLA='00101' "
                                                      "AND DATA_FINE_VAL='99991231000000'"));
    EXPECT_FALSE(fs::exists(kept()));
    killAndStart();
    corr();  // asks nothing
    EXPECT_EQ(0, boxes.pending());
}

// A kill once the server has the batch, here at the transformation check's box, the first the
// save shows after it: the next start offers nothing again, and the new picture, waiting outside
// the temp folder under the name it is sent under, reaches the server then.
TEST_F(KeptPackageTest, AKillAfterTheServerTookTheBatchOffersNothingAgain) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    change();
    ASSERT_TRUE(fs::exists(kept()));
    struct Killed {};
    const fs::path waiting = frmFltUIU::DocumentiInAttesa() / "012580_3_9.JPG";
    boxes.expectMessage("re:^Una o pi").whileShown([&] {
        EXPECT_FALSE(fs::exists(kept())) << "the server has the changes";
        EXPECT_EQ("jpeg", testing_support::readFile(waiting));
        throw Killed{};
    });
    EXPECT_THROW(W().cmdSave_Click(), Killed);
    EXPECT_EQ(0, boxes.pending());
    const std::string units = "SELECT PKID_UIU, UNIMM, NOTE, DATA_FINE_VAL FROM KEBOUIU WHERE PARTICELLA='00101' ORDER BY 1";
    const std::string taken = SqliteRows(server->dbPath(), units);
    EXPECT_NE(std::string::npos, taken.find("|3|Rifatto|99991231000000"));
    EXPECT_FALSE(fs::exists(server->filesDir() / "580_3_9.JPG")) << "killed before the upload";

    killAndStart();
    corr();  // asks nothing
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU WHERE OPERAZIONE > 0"));
    EXPECT_EQ(taken, SqliteRows(server->dbPath(), units)) << "no second version";
    EXPECT_EQ("jpeg", testing_support::readFile(server->filesDir() / "580_3_9.JPG"));
    EXPECT_FALSE(fs::exists(waiting));
}

// The server commits the batch and its answer is cut on the way: the save sends it again under
// its id, which the server answers without applying it twice, and ends as a save.
TEST_F(KeptPackageTest, ASaveWhoseAnswerIsCutAfterTheCommitEndsAsASave) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    change();
    server->fault("cut", "", "execute");
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("Salvataggio completato: 2 unit\xC3\xA0 salvate, 1 documento inviato."));
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
    EXPECT_EQ(nullptr, W().ListaUIU.find("U101")) << "reloaded";
}

// No answer comes back at all: the save says it does not know, and the package waits as it is,
// changes refused, until the next click asks the server by the batch's id.
TEST_F(KeptPackageTest, ASaveWithoutAnAnswerIsSettledByTheNextClick) {
    changeAndLoseEveryAnswer();
    boxes.expectMessage("re:interrotta", prompt::OK, "SQL");
    boxes.expectMessage(frmFltUIU::kEsitoIgnoto);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    ASSERT_TRUE(W().InvioInCorso());
    EXPECT_TRUE(fs::exists(kept()));
    EXPECT_EQ("jpeg", testing_support::readFile(frmFltUIU::CartellaInvio() / "012580_3_9.JPG"));
    EXPECT_EQ("Can", W().ListaUIU.item("U101").subItem("OP")) << "not reloaded";
    boxes.expectMessage(frmFltUIU::kInvioInSospeso);
    select("U104");
    W().cmdRimuovi.click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("", W().ListaUIU.item("U104").subItem("OP"));

    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto +
                        ".*\rSalvataggio completato: 2 unit\xC3\xA0 salvate, 1 documento inviato\\.$");
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
}

// A kill while the answer is on its way (here at the remote layer's box, once every send of the
// batch has gone without an answer): the next start asks the server by the batch's id before it
// offers anything, finds the save taken, and sends its picture; nothing is offered as unsaved.
TEST_F(KeptPackageTest, AKillBeforeTheAnswerIsSettledByTheNextStart) {
    killWhileNoAnswerCame();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_TRUE(fs::exists(kept()));

    killAndStart();
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto +
                        "[0-9/]{10} [0-9:]{8} \\(VARESE foglio 12 particella 101\\)\\.\rSalvataggio completato: 2 "
                        "unit\xC3\xA0 salvate, 1 documento inviato\\.$");
    corr();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU WHERE OPERAZIONE > 0"));
    EXPECT_EQ("1", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00101' AND "
                                                "NOTE='Rifatto' AND DATA_FINE_VAL='99991231000000'"));
}

// The next start finds the save taken but cannot put its picture in the waiting folder (a folder
// holds the name there): the picture stays with the batch's record, never lost, and the start
// after, told again by the server that it holds the batch, sends it.
TEST_F(KeptPackageTest, APictureThatCannotWaitStaysWithItsRecordUntilItCan) {
    killWhileNoAnswerCame();
    const fs::path blocked = frmFltUIU::DocumentiInAttesa() / "012580_3_9.JPG";
    fs::create_directories(blocked / "x");

    killAndStart();
    const std::string received = std::string("re:^") + frmFltUIU::kSalvataggioRicevuto;
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(received);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("jpeg", testing_support::readFile(frmFltUIU::CartellaInvio() / "012580_3_9.JPG"));
    EXPECT_FALSE(fs::exists(server->filesDir() / "580_3_9.JPG"));

    // An edit after it is kept; a save is not sent over what the earlier batch left. (In a later
    // second: a copy of the save's own second is taken for the save's changes.)
    waitForTheNextSecond();
    W().EditorUiu = [](localdb::Database& db, std::int32_t pk, std::int32_t, bool) {
        db.execute("UPDATE UIU SET OPERAZIONE=1, NOTE='Dopo' WHERE PKID_UIU=" + std::to_string(pk));
        return frmFltUIU::EsitoEditor{1, pk};
    };
    select("U104");
    W().cmdModifica.click();
    ASSERT_TRUE(fs::exists(kept()));
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kInvioNonConservato + ".*" + frmFltUIU::kInvioPrecedente);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("0", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Dopo'"));

    // The start after only moves the picture, which then goes: the server is not asked for the
    // batch again and the later edit stays, to be saved once.
    fs::remove_all(blocked);
    killAndStart();
    boxes.expectMessage("re:^Le modifiche della particella VARESE foglio 12 particella 101 ", prompt::Yes);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("Dopo", local("SELECT NOTE FROM UIU WHERE PKID_UIU=104"));
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage("re:^Salvataggio completato: 1 unit");
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
    EXPECT_EQ("1", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Dopo'"));
}

// Two clerks at one machine: each has the records of their own folder. Another clerk's batch in
// flight, and the kept package beside it, neither stop nor reach ROSSI, who loads as usual; the
// sender settles it once when signing in there again.
TEST_F(KeptPackageTest, AnotherClerksBatchInFlightNeitherBlocksNorReachesThisOne) {
    killWhileNoAnswerCame();
    const fs::path demos = frmFltUIU::CartellaUtente();
    ASSERT_TRUE(fs::exists(frmFltUIU::CartellaInvio()));

    logIn("ROSSI", "rossi", file("login.dat"));
    CurrentUser = "ROSSI";
    killAndStart();
    corr();
    EXPECT_EQ(0, boxes.pending()) << "no question of DEMO's changes, no word of DEMO's batch";
    EXPECT_FALSE(W().InvioInCorso());
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU WHERE OPERAZIONE > 0")) << "the server's units, not DEMO's package";
    EXPECT_NE(demos, frmFltUIU::CartellaUtente());
    EXPECT_TRUE(fs::exists(demos / "invio" / "invio.mdb"));
    EXPECT_TRUE(fs::exists(demos / "uiu.mdb"));

    logIn("DEMO", "demo", file("login.dat"));
    CurrentUser = "DEMO";
    startAndFindTheSaveTaken();
}

// What an earlier version kept in the shared folder goes to the user of its batch in flight.
TEST_F(KeptPackageTest, TheSharedFolderOfAnEarlierVersionGoesToTheUserOfItsBatch) {
    killWhileNoAnswerCame();
    const fs::path shared = fs::path(DataFolder) / "pacchetto";
    for (const char* item : {"invio", "uiu.mdb", "current"}) fs::rename(frmFltUIU::CartellaUtente() / item, shared / item);
    fs::remove_all(shared / "utenti");

    logIn("ROSSI", "rossi", file("login.dat"));
    CurrentUser = "ROSSI";
    killAndStart();
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_FALSE(fs::exists(shared / "invio"));
    EXPECT_FALSE(fs::exists(frmFltUIU::CartellaInvio())) << "not ROSSI's";

    logIn("DEMO", "demo", file("login.dat"));
    CurrentUser = "DEMO";
    startAndFindTheSaveTaken();
}

// The server took the batch, its picture cannot wait and the record cannot say so: the run says
// it and takes no change nor save, as the next start asks the server again and empties the
// package; that start sends the picture and the clerk works on.
TEST_F(KeptPackageTest, AHeldMarkThatCannotBeWrittenStopsEditingUntilTheNextStart) {
    killWhileNoAnswerCame();
    const fs::path blocked = frmFltUIU::DocumentiInAttesa() / "012580_3_9.JPG";
    fs::create_directories(blocked / "x");
    fs::create_directories(frmFltUIU::CartellaInvio() / "invio.new" / "x");

    killAndStart();
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kInvioNonSegnato + ".*" + frmFltUIU::kModificheSospese + "$");
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto + "[\\s\\S]*1 documento in attesa di invio\\.$");
    corr();
    EXPECT_EQ(0, boxes.pending());
    editLater();
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kInvioNonSegnato);
    select("U104");
    W().cmdModifica.click();
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kInvioNonSegnato);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_FALSE(fs::exists(kept())) << "nothing changed since the batch";

    // The start after finds the batch settled: its tail is not run again, the picture goes.
    fs::remove_all(blocked);
    fs::remove_all(frmFltUIU::CartellaInvio() / "invio.new");
    killAndStart();
    corr();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
    saveLaterEdit();
}

// The record of a batch in flight, in each state a start may find it, after its batch went with
// every answer lost: the start and the save after end with the batch held once, its picture's
// file on the server, a true box, and a later edit saved.
struct RecordState {
    const char* name;
    // The record's folder after the kill (the batch is on the server).
    std::function<void(const fs::path& folder, testing_support::StandinProcess& server)> damage;
    bool setAside = false;  // the record cannot tell: it is set aside and said
};

class KeptPackageStateTest : public KeptPackageTest, public testing::WithParamInterface<RecordState> {};

TEST_P(KeptPackageStateTest, TheNextStartAndSaveHoldTheBatchOnceAndLoseNothing) {
    const RecordState& c = GetParam();
    killWhileNoAnswerCame();
    c.damage(frmFltUIU::CartellaInvio(), *server);
    if (!c.setAside) {
        startAndFindTheSaveTaken();
        saveLaterEdit();
        return;
    }
    {
        boxes.expectMessage(std::string("re:^") + frmFltUIU::kInvioAccantonato + ".*accantonati/[0-9]{14}" +
                            frmFltUIU::kInvioAccantonatoSeguito + "$");
        killAndStart();
        EXPECT_EQ(0, boxes.pending());
        // The batch's tail runs once from what the kept copy names, then the copy is set aside.
        boxes.expectMessage("re:^Una o pi");
        boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto +
                            "[0-9/]{10} [0-9:]{8} \\(VARESE foglio 12 particella 101\\)\\.\rSalvataggio completato: 2 "
                            "unit\xC3\xA0 salvate\\.$");
        boxes.expectMessage("re:^Le modifiche della particella VARESE foglio 12 particella 101 del [0-9/]{10} [0-9:]{8} "
                            "non sono riproposte: il server ha gi[\\s\\S]*accantonati/[0-9]{14}(-2)?\\.$");
    }
    corr();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
    EXPECT_TRUE(fs::exists(frmFltUIU::CartelleAccantonate())) << "kept, not deleted";
    saveLaterEdit();
}

// The picture went with an earlier run and no copy is left at the station; the server's answer
// to the check of its file is cut: the box says the document was not checked, not that the
// server lacks it.
TEST_F(KeptPackageTest, ADocumentTheServerCouldNotBeAskedAboutIsSaidNotChecked) {
    killWhileNoAnswerCame();
    // No copy of it left at the station: only the server can say whether it holds the file.
    for (const fs::path& folder : {frmFltUIU::CartellaUtente(), documents::Upload()}) {
        std::vector<fs::path> copies;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().filename().string().find("580_3_9.JPG") != std::string::npos ||
                e.path().filename() == "103_9.JPG")
                copies.push_back(e.path());
        for (const fs::path& p : copies) fs::remove(p);
    }
    std::ofstream(server->filesDir() / "580_3_9.JPG") << "jpeg";  // an earlier run's upload
    server->fault("cut", "", "download");
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto +
                        ".*\rSalvataggio completato: 2 unit\xC3\xA0 salvate, 1 documento non verificato \\(il server "
                        "non ha risposto alla verifica\\)\\.$");
    killAndStart();
    corr();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
}

// The look-alike: the record is gone but its batch never arrived. The server holds no save of the
// kept changes, so they are offered again and saved once; the set-aside picture, which no row of
// the server names, stays kept.
TEST_F(KeptPackageTest, ARecordGoneWhoseBatchNeverArrivedOffersItsChangesAgain) {
    killWhileTheBatchNeverArrived();
    fs::remove(frmFltUIU::CartellaInvio() / "invio.mdb");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kInvioAccantonato);
    killAndStart();
    boxes.expectMessage(question(), prompt::Yes);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("U1::1 U101:Can:2 U103:Mod:3 U104::4 U105::5 U106::6", listRows());
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("Salvataggio completato: 2 unit\xC3\xA0 salvate, 1 documento inviato."));
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    const std::string db = server->dbPath().string();
    EXPECT_EQ("1", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00101' AND NOTE='Rifatto'"));
    EXPECT_EQ("581_3_9.JPG", SqliteRows(db, "SELECT NOMEFILE FROM KEBOUIU_IMM WHERE NOMEFILE LIKE '58%'"));
    EXPECT_EQ("jpeg", testing_support::readFile(server->filesDir() / "581_3_9.JPG"));
    EXPECT_FALSE(fs::exists(server->filesDir() / "580_3_9.JPG"));
    bool keptAside = false;
    for (const auto& e : fs::recursive_directory_iterator(frmFltUIU::CartelleAccantonate()))
        keptAside = keptAside || e.path().filename() == "012580_3_9.JPG";
    EXPECT_TRUE(keptAside);
}

void Truncate(const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }

void Exec(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(db.c_str(), &h));
    sqlite3_busy_timeout(h, 5000);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(h);
    sqlite3_close(h);
}

INSTANTIATE_TEST_SUITE_P(
    States, KeptPackageStateTest,
    testing::Values(
        RecordState{"IdForgottenByTheServer",
                    [](const fs::path&, testing_support::StandinProcess& s) {
                        Exec(s.dbPath(), "DELETE FROM STANDIN_REQUESTS");
                    }},
        RecordState{"RecordGoneWithItsPictureLeft",
                    [](const fs::path& f, testing_support::StandinProcess&) { fs::remove(f / "invio.mdb"); }, true},
        RecordState{"RecordGarbage",
                    [](const fs::path& f, testing_support::StandinProcess&) {
                        std::ofstream(f / "invio.mdb", std::ios::trunc) << "not a database";
                    },
                    true},
        RecordState{"RecordCut", [](const fs::path& f, testing_support::StandinProcess&) { Truncate(f / "invio.mdb"); },
                    true},
        RecordState{"RecordIdEmptied",
                    [](const fs::path& f, testing_support::StandinProcess&) {
                        Exec(f / "invio.mdb", "UPDATE INVIO SET ID=''");
                    },
                    true},
        RecordState{"PictureGoneFromTheRecordsFolder",
                    [](const fs::path& f, testing_support::StandinProcess&) { fs::remove(f / "012580_3_9.JPG"); }},
        RecordState{"PictureCutShortInTheRecordsFolder",
                    [](const fs::path& f, testing_support::StandinProcess&) { Truncate(f / "012580_3_9.JPG"); }}),
    [](const testing::TestParamInfo<RecordState>& i) { return std::string(i.param.name); });

// A load that cannot settle the batch says that it stopped and that the next load asks again,
// naming no button; the button asks the server by the batch's id, although the load stopped,
// and the save is taken with its picture, which waited outside the temp folder.
TEST_F(KeptPackageTest, ALoadThatGotNoAnswerSaysSoAndTheButtonSettlesTheSave) {
    killWhileNoAnswerCame();

    server->fault("cut", "", "applied");
    killAndStart();
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kEsitoIgnotoAlCaricamento + "\r");
    corr();
    EXPECT_EQ(0, boxes.pending());
    ASSERT_TRUE(W().InvioInCorso());
    EXPECT_EQ(std::string::npos, boxes.messages.back().text.find("SALVA")) << boxes.messages.back().text;

    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto +
                        ".*\rSalvataggio completato: 2 unit\xC3\xA0 salvate, 1 documento inviato\\.$");
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
    EXPECT_EQ(1, W().Modificabile) << "the parcel is loaded as the server holds it";
    EXPECT_EQ("Rifatto", local("SELECT NOTE FROM UIU WHERE PKID_UIU=(SELECT MAX(PKID_UIU) FROM UIU WHERE UNIMM=3)"));
}

// The run ends while a save's answer is unknown: the end asks the server once more and never
// says the changes will be lost. Answered, the save is taken there; still unanswered, the changes
// stay kept with the batch's record and the next start settles them.
TEST_F(KeptPackageTest, TheRunsEndWhileAnAnswerIsUnknownLosesNothing_AnsweredAtTheEnd) { endWhileUnknown(true); }
TEST_F(KeptPackageTest, TheRunsEndWhileAnAnswerIsUnknownLosesNothing_AnsweredAtTheNextStart) { endWhileUnknown(false); }

TEST_F(KeptPackageTest, OnlyAConfirmedDiscardDropsTheCopy) {
    corr();
    change();
    killAndStart();
    // A past version is read-only: the copy waits for a load at the official version.
    W().VersionDate = [] { return std::string("20080101000000"); };
    corr();
    EXPECT_TRUE(fs::exists(kept()));
    W().VersionDate = [] { return kOpen; };
    // No, then No (or Esc) to losing the changes: they are taken back, not lost.
    boxes.expectMessage(question(), prompt::No);
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::No);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("U1::1 U101:Can:2 U103:Mod:3 U104::4 U105::5 U106::6", listRows());
    EXPECT_TRUE(fs::exists(kept()));
    killAndStart();
    // No, then Yes to losing them: the copy goes.
    boxes.expectMessage(question(), prompt::No);
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::Yes);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("U1::1 U101::2 U103::3 U104::4 U105::5 U106::6", listRows());
    EXPECT_FALSE(fs::exists(kept()));
    EXPECT_FALSE(fs::exists(current() / "103_9.JPG"));

    change();
    EXPECT_TRUE(fs::exists(kept()));
    // Undoing the changes by hand leaves nothing to keep.
    W().DbUiu.execute("UPDATE UIU SET OPERAZIONE=NULL");
    W().DbUiu.execute("DELETE FROM IMMUIU WHERE STATO=1");
    W().ConservaPacchetto();
    EXPECT_FALSE(fs::exists(kept()));

    change();
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::No);
    MainForm().userClose();
    EXPECT_TRUE(fs::exists(kept()));
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::Yes);
    MainForm().userClose();
    EXPECT_FALSE(MainForm().loaded());
    EXPECT_FALSE(fs::exists(kept()));
}

// A copy an earlier version kept has no column for a fetched unit's server key nor for the unit
// a document belongs to: taken back, it gets both, its fetched unit (inserted, with its server
// dates) is known by its key again, and each document goes to the unit of its number.
TEST_F(KeptPackageTest, ACopyKeptByAnEarlierVersionGetsTheServerKeyColumn) {
    corr();
    change();
    killAndStart();
    sqlite3* h = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(kept().c_str(), &h));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(h, "ALTER TABLE UIU DROP COLUMN PKID_SERVER; ALTER TABLE TUIU DROP COLUMN "
                                         "PKID_SERVER; ALTER TABLE IMMUIU DROP COLUMN PKID_UIU; ALTER TABLE TIMMUIU "
                                         "DROP COLUMN PKID_UIU; UPDATE UIU SET OPERAZIONE=2 WHERE PKID_UIU=105",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(h);
    boxes.expectMessage(question(), prompt::Yes);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("105|105", local("SELECT PKID_UIU, PKID_SERVER FROM UIU WHERE PKID_SERVER IS NOT NULL"));
    EXPECT_EQ("0", local("SELECT COUNT(PKID_SERVER) FROM TUIU"));
    EXPECT_EQ("103_9.JPG|103;U101_1.jpg|101;U103_1.jpg|103;U103_2.jpg|103",
              local("SELECT NOMEFILE, PKID_UIU FROM IMMUIU ORDER BY NOMEFILE"));
    EXPECT_EQ(0, W().MostraEsitoInterni()) << "its own server address is no conflict";
}

// Unit 3 (pictures U103_1.jpg and U103_2.jpg) cancelled and a new unit 3 (200) with a picture of
// its own, kept as an earlier version kept it: documents filed by number, with no unit.
class EarlierCopyTest : public KeptPackageTest {
protected:
    static void newUnit3(int pk, const std::string& picture) {
        W().DbUiu.execute("INSERT INTO UIU (PKID_UIU, UNIMM, CATEGORIA, CLASSE, MILLESIMI_TERRENO, SUP_CAT, OPERAZIONE) "
                          "VALUES (" + std::to_string(pk) + ", 3, 'C06', '1', 50, 100.5, 2)");
        W().DbUiu.execute("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, "
                          "INTERNO, OPERAZIONE) VALUES (3, " + std::to_string(pk) + ", 2, '1', 'PIAZZA', 'MONTE GRAPPA', "
                          "'C', 1, " + std::to_string(pk) + ", 1)");
        if (picture.empty()) return;
        W().DbUiu.execute("INSERT INTO IMMUIU (UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE, STATO, PKID_UIU) VALUES (3, 1, " +
                          SqlLiteral::Quote(picture) + ", 'Vista', 1, " + std::to_string(pk) + ")");
        std::ofstream(current() / picture) << "jpeg";
    }
    void keepAsAnEarlierVersion(const std::string& alsoInTheCopy = "") {
        corr();
        select("U103");
        W().cmdRimuovi.click();
        newUnit3(200, "200_1.JPG");
        W().ConservaPacchetto();
        killAndStart();
        sqlite3* h = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(kept().c_str(), &h));
        const std::string sql = "ALTER TABLE IMMUIU DROP COLUMN PKID_UIU; ALTER TABLE TIMMUIU DROP COLUMN PKID_UIU;" +
                                alsoInTheCopy;
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr));
        sqlite3_close(h);
    }
};

// Taken back, each picture goes to its own unit, and the save sends only the new unit's under
// number 3; the cancelled unit's stay with it on the server.
TEST_F(EarlierCopyTest, EachPictureGoesToItsOwnUnit) {
    keepAsAnEarlierVersion();
    boxes.expectMessage(question(), prompt::Yes);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("200_1.JPG|200|1;U101_1.jpg|101|NULL;U103_1.jpg|103|4;U103_2.jpg|103|4",
              local("SELECT NOMEFILE, PKID_UIU, STATO FROM IMMUIU ORDER BY NOMEFILE"));
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    boxes.expectMessage(std::string(packagesave::kFiglie) + frmFltUIU::kFiglieMancanti + "101 (8), 101 (9)");  // the pending split's mother is gone
    boxes.expectMessage(packagesave::TestoCompletato(2, 1, 0));
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    const std::string db = server->dbPath().string();
    EXPECT_EQ("580_3_1.JPG", SqliteRows(db, "SELECT group_concat(I.NOMEFILE, ';') FROM KEBOUIU_IMM I JOIN KEBOUIU U ON "
                                            "U.PKID_UIU=I.PKID_UIU WHERE U.PARTICELLA='00101' AND U.UNIMM=3 AND "
                                            "U.DATA_FINE_VAL='99991231000000'"));
    EXPECT_EQ("U103_1.jpg;U103_2.jpg",
              SqliteRows(db, "SELECT group_concat(NOMEFILE, ';') FROM (SELECT NOMEFILE FROM KEBOUIU_IMM WHERE "
                             "PKID_UIU=103 ORDER BY NOMEFILE)"));
    EXPECT_EQ("2", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU_IMM WHERE NOMEFILE LIKE 'U103%'"));
}

// Two cancelled units and two new units of number 3: no picture of the number can be told to a
// unit. None stays in the package to be sent, the box names them all, and the new picture's file
// is set aside where the box says.
TEST_F(EarlierCopyTest, PicturesWhoseUnitCannotBeToldStayUnsentAndAreNamed) {
    keepAsAnEarlierVersion(
        "UPDATE UIU SET UNIMM=3, OPERAZIONE=4 WHERE PKID_UIU=101; UPDATE IMMUIU SET UNIMM=3, STATO=4 WHERE "
        "NOMEFILE='U101_1.jpg'; INSERT INTO UIU (PKID_UIU, UNIMM, OPERAZIONE) VALUES (201, 3, 2);");
    boxes.expectMessage(question(), prompt::Yes);
    boxes.expectMessage(std::string(frmFltUIU::kNonAttribuiti) +
                        "\r200_1.JPG (unit\xC3\xA0 3)\rU101_1.jpg (unit\xC3\xA0 3)\rU103_1.jpg (unit\xC3\xA0 3)"
                        "\rU103_2.jpg (unit\xC3\xA0 3)\r" + frmFltUIU::kConservatiIn +
                        frmFltUIU::DocumentiNonAttribuiti().string());
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM IMMUIU WHERE UNIMM=3 OR PKID_UIU IS NULL"));
    EXPECT_EQ("jpeg", testing_support::readFile(frmFltUIU::DocumentiNonAttribuiti() / "200_1.JPG"));
}

// A kept copy that cannot be read is not offered and never deleted: it is set aside and said, and
// the load goes on; one that cannot be set aside either stays where the box says, loads read-only.
TEST_F(KeptPackageTest, ACopyThatCannotBeReadIsSetAsideAndSaid) {
    corr();
    change();
    killAndStart();
    std::ofstream(kept(), std::ios::trunc) << "not a database";
    std::ofstream(frmFltUIU::CartelleAccantonate()) << "in the way";
    const std::string stays = std::string("re:^") + frmFltUIU::kConservatoIlleggibileFermo + ".*uiu\\.mdb \\(";
    boxes.expectMessage(stays);
    W().ApriDbUiu();  // as a start finds it
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(0, W().Modificabile);
    EXPECT_EQ("not a database", testing_support::readFile(kept()));

    fs::remove(frmFltUIU::CartelleAccantonate());
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kConservatoIlleggibile + ".*accantonati/[0-9]{14}\\.$");
    W().ApriDbUiu();
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(1, W().Modificabile);
    EXPECT_EQ("U1::1 U101::2 U103::3 U104::4 U105::5 U106::6", listRows());
    EXPECT_FALSE(fs::exists(kept()));
    bool aside = false;
    for (const auto& e : fs::recursive_directory_iterator(frmFltUIU::CartelleAccantonate()))
        aside = aside || (e.path().filename() == "uiu.mdb" && testing_support::readFile(e.path()) == "not a database");
    EXPECT_TRUE(aside);
}

// An unreadable kept copy whose documents' folder cannot be moved (it takes no change): the copy
// goes aside and its documents are copied there, so that the box that says they are set aside is
// true, and whatever later empties that folder loses nothing.
TEST_F(KeptPackageTest, AnUnreadableCopyWhoseDocumentsCannotMoveHasThemCopiedAside) {
    corr();
    change();
    killAndStart();
    std::ofstream(kept(), std::ios::trunc) << "not a database";
    if (!testing_support::makeUnwritableFolder(frmFltUIU::DocumentiConservati(), true))
        GTEST_SKIP() << "no folder can be made to refuse a move here";
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kConservatoIlleggibile + ".*accantonati/[0-9]{14}\\.$");
    // The folder left behind cannot be emptied either: said, and nothing changes until it can.
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kConservatoNonRimosso + ".*current \\(");
    W().ApriDbUiu();
    corr();
    testing_support::makeUnwritableFolder(frmFltUIU::DocumentiConservati(), false);
    EXPECT_EQ(0, boxes.pending());
    bool aside = false;
    for (const auto& e : fs::recursive_directory_iterator(frmFltUIU::CartelleAccantonate()))
        aside = aside || (e.path().filename() == "103_9.JPG" && testing_support::readFile(e.path()) == "jpeg");
    EXPECT_TRUE(aside) << "the picture the box says is set aside";
}

// A kept copy with no documents kept beside it (none, or their folder gone) is set aside all the
// same, and the box says where it went: the load goes on editable.
TEST_F(KeptPackageTest, AnUnreadableCopyWithoutDocumentsIsSetAsideAndSaidWhereItWent) {
    corr();
    select("U101");
    W().cmdRimuovi.click();
    killAndStart();
    std::ofstream(kept(), std::ios::trunc) << "not a database";
    fs::remove_all(frmFltUIU::DocumentiConservati());
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kConservatoIlleggibile + ".*accantonati/[0-9]{14}\\.$");
    W().ApriDbUiu();
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(1, W().Modificabile);
    EXPECT_FALSE(fs::exists(kept()));
    EXPECT_EQ("U1::1 U101::2 U103::3 U104::4 U105::5 U106::6", listRows());
}

// The kept copy names its batch, whose record is gone: the start's one question about it is cut.
// The load is read-only and says so, an edit is refused, the copy stays as it was; the next load
// asks again, finds the batch held, runs its tail once and sets the copy aside.
TEST_F(KeptPackageTest, AKeptCopyWhoseQuestionFailsWaitsReadOnlyAndTheNextLoadSettlesIt) {
    killWhileNoAnswerCame();
    fs::remove(frmFltUIU::CartellaInvio() / "invio.mdb");
    const std::string before = testing_support::readFile(kept());
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kInvioAccantonato);
    killAndStart();
    server->fault("cut", "", "applied");
    const std::string unchecked = std::string("re:^Le modifiche della particella VARESE foglio 12 particella 101 del .*") +
                                  frmFltUIU::kConservatoNonVerificato;
    boxes.expectMessage(unchecked);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(0, W().Modificabile);
    boxes.expectMessage(unchecked);
    select("U104");
    W().cmdModifica.click();
    boxes.expectMessage(unchecked);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(before, testing_support::readFile(kept())) << "never written over";

    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto);
    boxes.expectMessage(std::string("re:") + frmFltUIU::kConservatoAccantonato);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(1, W().Modificabile);
    expectHeldOnce();
    corr();  // the tail ran once
    EXPECT_EQ(0, boxes.pending());
}

// Edits kept right after a save, in its second (or with the clock put back before it) never went
// to the server: the next start offers them without asking the server, and they are saved.
TEST_F(KeptPackageTest, AnEditKeptInTheSecondOfASaveIsOfferedAfterAKill) {
    changeAndSave();
    editLater();
    select("U104");
    W().cmdModifica.click();
    ASSERT_EQ("", keptRows("SELECT INVIO FROM CONSERVATO")) << "no batch made from it";
    killAndStart();
    server->resetLog();
    boxes.expectMessage(question(), prompt::Yes);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("Dopo", local("SELECT NOTE FROM UIU WHERE PKID_UIU=104"));
    EXPECT_EQ(std::string::npos, server->sentLog().find("applied")) << "nothing to ask the server";
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage("re:^Salvataggio completato: 1 unit");
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("1", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Dopo'"));
}

// The batch never arrived and the server knows no such id, but another workstation of the same
// user saved the parcel in the same second (a new version of unit 4): its rows carry the batch's
// save time and user, yet the batch is not taken as held, since the units it closes are still
// open, or no row of that time holds the number it adds. Its changes are offered, and the save
// meets the other workstation's change, names it and keeps them.
struct SameSecondCase {
    const char* name;
    std::function<void(KeptPackageTest&)> edit;
    const char* keptEdit;  // a query of the kept package that reads "1" while the edit is kept
};

class SameSecondTest : public KeptPackageTest, public testing::WithParamInterface<SameSecondCase> {
public:
    void changeUnits() { change(); }
    // A new unit 7 with its flat, nothing else.
    void addUnit() {
        W().EditorUiu = [](localdb::Database& db, std::int32_t, std::int32_t, bool) {
            db.execute("INSERT INTO UIU (PKID_UIU, UNIMM, CATEGORIA, CLASSE, SUP_CAT, NOTE, OPERAZIONE) VALUES (900, 7, "
                       "'C06', '1', 20, 'Nuova', 2)");
            db.execute("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, "
                       "INTERNO, OPERAZIONE) VALUES (3, 900, 2, '1', 'PIAZZA', 'MONTE GRAPPA', 'S', 9, 41, 1)");
            return frmFltUIU::EsitoEditor{1, 900};
        };
        W().cmdAggiungi.click();
    }
};

TEST_P(SameSecondTest, AnotherWorkstationsSaveInTheSameSecondIsNotTakenForTheBatch) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    GetParam().edit(*this);
    ASSERT_EQ("1", local(GetParam().keptEdit));
    for (int i = 0; i < 3; ++i) server->fault("garbage", "", "execute");
    struct Killed {};
    boxes.expectMessage("re:", prompt::OK, "SQL").whileShown([] { throw Killed{}; });
    EXPECT_THROW(W().cmdSave_Click(), Killed);
    const std::optional<workjournal::Lotto> batch = workjournal::LeggiRegistrazione(frmFltUIU::CartellaUtente());
    ASSERT_TRUE(batch);
    serverSql("INSERT INTO KEBOUIU (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_LAV, NOTE, UTENTE) "
              "SELECT COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, '" + batch->stamp + "', 'Altrove', 'DEMO' "
              "FROM KEBOUIU WHERE PKID_UIU=104");
    killAndStart();
    boxes.expectMessage(question(), prompt::Yes);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("1", local(GetParam().keptEdit));
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kCambiataSulServer + ".*unit\xC3\xA0 4 .*da DEMO", prompt::No);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("1", local(GetParam().keptEdit));
    EXPECT_TRUE(fs::exists(kept()));
    EXPECT_FALSE(fs::exists(frmFltUIU::CartelleAccantonate()));
    const std::string db = server->dbPath().string();
    EXPECT_EQ("0", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE IN ('Rifatto', 'Nuova')"));
    EXPECT_EQ("1", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Altrove' AND DATA_FINE_VAL='99991231000000'"));
}

INSTANTIATE_TEST_SUITE_P(
    Batches, SameSecondTest,
    testing::Values(SameSecondCase{"ItClosesUnits", [](KeptPackageTest& t) { static_cast<SameSecondTest&>(t).changeUnits(); },
                                   "SELECT COUNT(*) FROM UIU WHERE PKID_UIU=103 AND NOTE='Rifatto'"},
                    SameSecondCase{"ItOnlyAddsAUnit", [](KeptPackageTest& t) { static_cast<SameSecondTest&>(t).addUnit(); },
                                   "SELECT COUNT(*) FROM UIU WHERE UNIMM=7 AND NOTE='Nuova'"}),
    [](const testing::TestParamInfo<SameSecondCase>& i) { return std::string(i.param.name); });

// A settled batch whose record cannot be removed: editing stops with a box naming the file; the
// next start neither settles it again nor runs its tail twice, and removes it once it can.
TEST_F(KeptPackageTest, ARecordThatCannotBeRemovedStopsEditingAndIsNeverSettledTwice) {
    killWhileNoAnswerCame();
    const fs::path record = frmFltUIU::CartellaInvio();
    workjournal::RifiutaRimozioni([&](const fs::path& p) { return p.string().rfind(record.string(), 0) == 0; });
    killAndStart();
    const std::string stuck = std::string("re:^") + frmFltUIU::kNonRimosso + ".*invio.*Read-only file system.*" +
                              frmFltUIU::kModificheSospese + "$";
    boxes.expectMessage(stuck);
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(received());
    corr();
    EXPECT_EQ(0, boxes.pending());
    editLater();
    boxes.expectMessage(stuck);
    select("U104");
    W().cmdModifica.click();
    EXPECT_EQ(0, boxes.pending());

    // Still refused at the next start: said again (at each open of the package), settled no more.
    boxes.expectMessage(stuck);
    boxes.expectMessage(stuck);
    killAndStart();
    corr();
    EXPECT_EQ(0, boxes.pending());
    workjournal::RifiutaRimozioni({});
    killAndStart();
    corr();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
    saveLaterEdit();
}

// The batch is held, its record gone, and the kept copy cannot be set aside (a file stands where
// the folder goes): the box says where the copy stays, and it does stay; once the way is clear it
// is set aside, the batch's tail not run again.
TEST_F(KeptPackageTest, AKeptCopyThatCannotBeSetAsideStaysWhereTheBoxSays) {
    killWhileNoAnswerCame();
    fs::remove_all(frmFltUIU::CartellaInvio());
    killAndStart();
    std::ofstream(frmFltUIU::CartelleAccantonate()) << "in the way";
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto);
    boxes.expectMessage(std::string("re:") + frmFltUIU::kConservatoNonAccantonato + kept().string() + " \\(");
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_TRUE(fs::exists(kept()));
    // Another load asks again and says it again; the tail is not run again.
    boxes.expectMessage(std::string("re:") + frmFltUIU::kConservatoNonAccantonato);
    corr("00102");
    EXPECT_EQ(0, boxes.pending());
    EXPECT_TRUE(fs::exists(kept()));
    fs::remove(frmFltUIU::CartelleAccantonate());
    boxes.expectMessage(std::string("re:") + frmFltUIU::kConservatoAccantonato);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_FALSE(fs::exists(kept()));
    EXPECT_EQ(1, W().Modificabile);
    const std::string db = server->dbPath().string();
    EXPECT_EQ("1", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE PARTICELLA='00101' AND NOTE='Rifatto'"));
}

// A record that cannot be read and cannot be set aside: the box says where it stays and why, and
// no box asks for a retry that cannot succeed; the kept copy names the batch, which gets its tail.
TEST_F(KeptPackageTest, AnUnreadableRecordThatCannotBeSetAsideIsSaidNotRetried) {
    killWhileNoAnswerCame();
    std::ofstream(frmFltUIU::CartellaInvio() / "invio.mdb", std::ios::trunc) << "not a database";
    std::ofstream(frmFltUIU::CartelleAccantonate()) << "in the way";
    const std::string stuck = std::string("re:^") + frmFltUIU::kInvioNonAccantonato + ".*invio \\(.*\\)" +
                              frmFltUIU::kModificheSospese + "$";
    boxes.expectMessage(stuck);
    boxes.expectMessage(stuck);
    killAndStart();
    EXPECT_EQ(0, boxes.pending());
    const std::string keptStays = std::string("re:") + frmFltUIU::kConservatoNonAccantonato;
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto);
    boxes.expectMessage(keptStays);
    corr();
    EXPECT_EQ(0, boxes.pending());
    boxes.expectMessage(keptStays);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    for (const prompt::Message& m : boxes.messages)
        EXPECT_EQ(std::string::npos, m.text.find(frmFltUIU::kSalvataggioFallito)) << m.text;
}

// A batch that never reached the server, and another clerk's save of one of its units since the
// load: the click that asks about it stops before sending it again and names that clerk; the next
// start does not send it either, and offers the changes kept.
TEST_F(KeptPackageTest, ABatchThatNeverArrivedIsNotSentOverAnotherClerksLaterSave) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    change();
    for (int i = 0; i < 3; ++i) server->fault("garbage", "", "execute");
    boxes.expectMessage("re:", prompt::OK, "SQL");
    boxes.expectMessage(frmFltUIU::kEsitoIgnoto);
    W().cmdSave_Click();
    ASSERT_TRUE(W().InvioInCorso());
    serverSql("UPDATE KEBOUIU SET DATA_FINE_VAL='20260101000000', UTENTE_FINE='ROSSI' WHERE PKID_UIU=103");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kCambiataSulServer + ".*da ROSSI", prompt::No);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    const std::string db = server->dbPath().string();
    EXPECT_EQ("0", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Rifatto'"));
    EXPECT_EQ("1", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE PKID_UIU=101 AND DATA_FINE_VAL='99991231000000'"));

    killAndStart();
    boxes.expectMessage(question(), prompt::Yes);
    corr();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_TRUE(W().InvioInCorso()) << "its id is kept until the server settles it";
    EXPECT_EQ("0", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Rifatto'"));
    EXPECT_EQ("Rifatto", local("SELECT NOTE FROM UIU WHERE PKID_UIU=103"));
    // The save after the start checks before it sends, and stops on ROSSI's save.
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kCambiataSulServer + ".*da ROSSI", prompt::No);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("0", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Rifatto'"));
    EXPECT_EQ("1", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE PKID_UIU=101 AND DATA_FINE_VAL='99991231000000'"));
    EXPECT_EQ("Rifatto", local("SELECT NOTE FROM UIU WHERE PKID_UIU=103")) << "the clerk's changes stay";
}

// A batch that never reached the server, and another clerk's cancel of the unit it cancels made
// while the program was down: the save after the start stops and names that clerk, and no box
// counts the cancel among the units saved.
TEST_F(KeptPackageTest, ACancelAnotherClerkMadeBetweenTheRunsIsNotCountedAsSaved) {
    saveAfterRossiBetweenTheRuns(101, prompt::No);
    for (const prompt::Message& m : boxes.messages)
        EXPECT_EQ(std::string::npos, m.text.find("unit\xC3\xA0 salvate")) << m.text;
    const std::string db = server->dbPath().string();
    EXPECT_EQ("0", SqliteRows(db, "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Rifatto'"));
    EXPECT_EQ("Rifatto", local("SELECT NOTE FROM UIU WHERE PKID_UIU=103")) << "the clerk's changes stay";
}

// The same, and the clerk takes the load again that the box offers: his changes go, and with them
// the batch made of them, which no later click may send over ROSSI's save.
TEST_F(KeptPackageTest, AReloadThatLetsTheChangesGoDropsTheirBatch) {
    saveAfterRossiBetweenTheRuns(103, prompt::Yes);
    EXPECT_FALSE(W().InvioInCorso());
    EXPECT_FALSE(fs::exists(frmFltUIU::CartellaInvio()));
    EXPECT_FALSE(fs::exists(kept()));
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU WHERE OPERAZIONE > 0"));
    EXPECT_EQ("0", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Rifatto'"));
}

// A first send the server was still committing when the next start asked: the start found it
// absent, yet its bytes had left. The batch keeps its id until the server settles it, so the
// clerk's save of the changes taken back is the same batch and the server holds it once, whether
// the slow send lands before the save or never.
TEST_F(KeptPackageTest, ABatchShownAbsentAtAStartKeepsItsIdForTheLaterSave) { absentAtAStartThenSaved(true); }
TEST_F(KeptPackageTest, ABatchShownAbsentAtAStartIsSentAgainUnderItsId) { absentAtAStartThenSaved(false); }

// Every answer to the save is lost after the server committed it: the save says it does not
// know, keeps the record, and the next load of the run, of any parcel, settles it by the server.
TEST_F(KeptPackageTest, ASaveWhoseAnswerWasLostIsSettledByTheNextLoad) {
    changeAndLoseEveryAnswer();
    boxes.expectMessage("re:interrotta", prompt::OK, "SQL");
    boxes.expectMessage(frmFltUIU::kEsitoIgnoto);
    W().cmdSave_Click();
    ASSERT_TRUE(W().InvioInCorso());
    EXPECT_TRUE(fs::exists(frmFltUIU::CartellaInvio() / "invio.mdb")) << "kept until the server settles it";
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(received());
    corr("00102");
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
    EXPECT_EQ("00102", ParticellaCorrente.PARTICELLA);
}

// A gateway's error status is no answer of the server's own: the record stays, and the next click
// asks by the id, finds nothing, checks, and sends the batch once under it.
TEST_F(KeptPackageTest, AnErrorStatusLeavesTheBatchToTheServersWord) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    change();
    // The send and both of its repeats under the same id meet the gateway's status.
    for (int i = 0; i < 3; ++i) server->fault("status", "502", "execute");
    boxes.expectMessage("re:", prompt::OK, "SQL");
    boxes.expectMessage(frmFltUIU::kEsitoIgnoto);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    ASSERT_TRUE(W().InvioInCorso());
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kSalvataggioRicevuto);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    expectHeldOnce();
}

// The journal knows the rows of the clerk's own settled batches by their server keys: the units
// cancelled and changed, and the version written, whatever another start or parcel loads next.
TEST_F(KeptPackageTest, TheRowsOfTheClerksOwnSavesAreKnownByTheirKeys) {
    changeAndSave();
    const std::string written =
        SqliteRows(server->dbPath(), "SELECT PKID_UIU FROM KEBOUIU WHERE PARTICELLA='00101' AND NOTE='Rifatto'");
    std::vector<std::int32_t> own = frmFltUIU::ChiaviProprie();
    std::sort(own.begin(), own.end());
    EXPECT_EQ((std::vector<std::int32_t>{101, 103, std::stoi(written)}), own);
    killAndStart();
    EXPECT_EQ(3u, frmFltUIU::ChiaviProprie().size()) << "kept across starts";
}

// The ledger of settled batches cannot be written (a folder in its way): the save the server took
// says so and names it, rather than going on as if the clerk's own rows were known.
TEST_F(KeptPackageTest, ALedgerThatCannotBeWrittenIsSaid) {
    fs::create_directories(frmFltUIU::CartellaUtente() / "concluse" / "in_the_way");
    corr();
    change();
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kNonRegistrato + ".*concluse \\(");
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage("re:^Salvataggio completato: ");
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_FALSE(fs::exists(frmFltUIU::CartellaInvio()));
}

// The kept copy cannot be removed after the save the server took (a read-only mount): the box
// names it and no change is taken that a kill would lose, rather than the removal's error escaping.
TEST_F(KeptPackageTest, AKeptCopyThatCannotBeRemovedIsSaidAndStopsChanges) {
    corr();
    change();
    const fs::path copy = kept();
    workjournal::RifiutaRimozioni([&](const fs::path& p) { return p == copy; });
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kConservatoNonRimosso + ".*uiu\\.mdb \\(");
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage("re:^Salvataggio completato: ");
    EXPECT_NO_THROW(W().cmdSave_Click());
    EXPECT_EQ(0, boxes.pending());
    workjournal::RifiutaRimozioni({});
    EXPECT_EQ("1", SqliteRows(server->dbPath(), "SELECT COUNT(*) FROM KEBOUIU WHERE NOTE='Rifatto'"));
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kConservatoNonRimosso);
    select("U104");
    W().cmdRimuovi.click();
    EXPECT_EQ(0, boxes.pending());
}

// A kept picture that cannot be copied back into the temp folder (a file in its way there): the
// package in hand lacks it, and its next copy would drop it from the kept one. The box names the
// file, changes stop, and the kept picture stays for the next start.
TEST_F(KeptPackageTest, AKeptPictureThatCannotBeTakenBackStopsChangesAndStaysKept) {
    corr();
    change();
    killAndStart();
    fs::create_directories(current() / "103_9.JPG" / "in_the_way");
    boxes.expectMessage(question(), prompt::Yes);
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kDocumentiNonRipresi + ".*103_9\\.JPG \\(");
    corr();
    EXPECT_EQ(0, boxes.pending());
    boxes.expectMessage(std::string("re:^") + frmFltUIU::kDocumentiNonRipresi);
    select("U104");
    W().cmdRimuovi.click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("jpeg", testing_support::readFile(frmFltUIU::DocumentiConservati() / "103_9.JPG"));
    EXPECT_EQ("101|4;103|1", keptRows("SELECT PKID_UIU, OPERAZIONE FROM UIU WHERE OPERAZIONE > 0 ORDER BY 1"));
}

// A picture the server refused after a save it took waits outside the temp folder; the next load
// of the run (not the save's own reload) sends it again, and a load after that sends nothing more.
TEST_F(KeptPackageTest, APictureRefusedAfterASaveGoesAtTheNextLoad) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    std::ofstream(server->filesDir() / "580_3_9.JPG") << "another";
    corr();
    change();
    boxes.expectMessage("re:^Una o pi");
    boxes.expectMessage("re:^Documenti non inviati al server");
    boxes.expectMessage(std::string("re:^Salvataggio completato: 2 unit\xC3\xA0 salvate, 1 documento in attesa di invio\\.$"));
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("another", testing_support::readFile(server->filesDir() / "580_3_9.JPG"));
    fs::remove(server->filesDir() / "580_3_9.JPG");
    corr("00102");
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("jpeg", testing_support::readFile(server->filesDir() / "580_3_9.JPG"));
    server->resetLog();
    corr();
    EXPECT_EQ(std::string::npos, server->sentLog().find("qlxJsFOT")) << "nothing left to send";
}

}  // namespace
