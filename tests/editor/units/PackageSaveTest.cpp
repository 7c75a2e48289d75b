// "SALVA NUOVA SITUAZIONE" against a stand-in of its own per test (each save changes the
// server): the batch's effect read back from the server's tables with sqlite3, the work-list
// rows, new documents named after the sequence and moved to upload/, the refusals, the failures
// that leave both sides as they were, the transformation check, and the whole road through the
// stack and the unit editor.
#include <array>
#include <cstdlib>
#include <ctime>
#include <regex>

#include "editor/units/PackageSave.h"
#include "editor/units/frmInsUIU.h"
#include "editor/stack/frmStackUiu.h"
#include "platform/forms/PopupMenu.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "tests/editor/units/WorkspaceFixture.h"

namespace {

namespace fs = std::filesystem;

const std::string kThorn = "\xC3\x9E";

class PackageSaveTest : public WorkspaceFixture {
protected:
    // The check's answer on parcel 101, whose frazionamento of unit 3 stays pending.
    static inline const std::string kMotherLeft = std::string(packagesave::kMadri) + frmFltUIU::kMadriValide + "101 (3)";
    // The demo's pending split of 101/3 once its mother is gone.
    static inline const std::string kDaughtersMissing = std::string(packagesave::kFiglie) + frmFltUIU::kFiglieMancanti + "101 (8), 101 (9)";
    // The box that ends a save the server took, whatever it counts.
    static inline const std::string kDone = std::string("re:^") + packagesave::kSalvataggioCompletato;
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        // The demo's flat held by a unit of another parcel too (VIA ROMA 12, B 1 1) would stop every save.
        serverSql("UPDATE KEBOCIVI_UIU SET INTERNO=2 WHERE PKID_UIU=110");
        WorkspaceFixture::SetUp();
        W().WorkListId = [] { return std::int32_t{7}; };
        fs::create_directories(current());
    }
    static fs::path current() { return fs::path(DownloadFolder) / "current"; }
    static fs::path upload() { return fs::path(DownloadFolder) / "upload"; }
    static std::string srv(const std::string& sql) { return SqliteRows(server->dbPath(), sql); }
    static void pkgSql(const std::string& sql) { W().DbUiu.execute(sql); }
    // A new unit of the package with one address and, when `picture` is given, a new picture.
    static void newUnit(int pk, int unimm, const std::string& picture = "", int prog = 1) {
        pkgSql("INSERT INTO UIU (PKID_UIU, UNIMM, CATEGORIA, CLASSE, MILLESIMI_TERRENO, SUP_CAT, OPERAZIONE) VALUES (" +
            std::to_string(pk) + ", " + std::to_string(unimm) + ", 'C06', '1', 50, 100.5, 2)");
        pkgSql("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, PKID_STRA, CIVICO, PREFISSO, NOME, SCALA, PIANO, INTERNO, "
            "OPERAZIONE) VALUES (3, " + std::to_string(pk) + ", 2, '1', 'PIAZZA', 'MONTE GRAPPA', 'C', 1, " +
            std::to_string(pk) + ", 1)");
        if (!picture.empty()) addPicture(unimm, prog, picture);
    }
    // A new picture of the live unit of that number.
    static void addPicture(int unimm, int prog, const std::string& name, const std::string& description = "Vista") {
        const std::string n = std::to_string(unimm);
        pkgSql("INSERT INTO IMMUIU (UNIMM, PROG_IMM, NOMEFILE, DESCRIZIONE, STATO, PKID_UIU) VALUES (" + n + ", " +
            std::to_string(prog) + ", " + SqlLiteral::Quote(name) + ", " + SqlLiteral::Quote(description) +
            ", 1, (SELECT PKID_UIU FROM UIU WHERE UNIMM=" + n + " ORDER BY (IFNULL(OPERAZIONE, 0) & 4), rowid DESC "
            "LIMIT 1))");
        std::ofstream(current() / name) << "jpeg " << name;
    }
    // In the editor: picks that house number of that street, types staircase, floor and flat and
    // adds the address.
    void addAddress(frmInsUIU& f, std::int32_t civi, std::int32_t street, std::string streetText, std::string number,
                    std::array<const char*, 3> flat) {
        modal.expect<frmFltCivi>([=](frmFltCivi& c) {
            c.Selezionata = civi;
            c.PkidStrada = street;
            c.DescrizioneStrada = streetText;
            c.DescrizioneCivico = number;
            c.hide();
        });
        f.cmdGetCIVI_Click();
        f.txtScala.setText(flat[0]);
        f.txtPiano.setText(flat[1]);
        f.txtInterno.setText(flat[2]);
        f.cmdInsInd_Click();
    }
    static std::size_t executes() { return requestsWith("function=execute").size(); }
    static std::size_t sequenceReads() { return requestsWith("KEBOUIU_IMM_SEQ").size(); }
    // What a failed or refused save must leave: the server's unit, document and work-list rows.
    static std::string serverState() {
        return srv("SELECT (SELECT COUNT(*) || '/' || MAX(DATA_FINE_VAL) FROM KEBOUIU), (SELECT COUNT(*) FROM "
                   "KEBOCIVI_UIU WHERE DATA_FINE_VAL='99991231000000'), (SELECT COUNT(*) FROM KEBOUIU_IMM), (SELECT "
                   "COUNT(*) || '/' || COUNT(DATA_LAV) FROM KEBOPLAV)");
    }
    static std::string packageState() {
        return local("SELECT PKID_UIU, OPERAZIONE FROM UIU ORDER BY PKID_UIU") + " # " +
               local("SELECT UNIMM, PROG_IMM, NOMEFILE, STATO FROM IMMUIU ORDER BY UNIMM, PROG_IMM");
    }
    // Parcel 101 loaded, marked by `marks` (a statement on the package) and saved: the check's
    // box, then the completion.
    void saveParcel101(const std::string& marks) {
        corr();
        pkgSql(marks);
        boxes.expectMessage(kMotherLeft);
        boxes.expectMessage(kDone);
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
    }
    // A save refused with `message` (after the remote layer's box when `sqlBox`): nothing sent,
    // no sequence value taken, the package and the server as they were.
    void expectRefusedSave(const std::string& message, bool sqlBox = false) {
        const std::string before = packageState(), server0 = serverState();
        if (sqlBox) boxes.expectMessage("re:.", prompt::OK, "SQL");
        boxes.expectMessage(message);
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ(0u, executes());
        EXPECT_EQ(0u, sequenceReads());
        EXPECT_EQ(before, packageState());
        EXPECT_EQ(server0, serverState());
    }
    void repeatBesideANewUnit(const std::function<void()>& cancel, const std::string& check,
                              const std::function<void()>& beforeSave = {});
    // Every unit, address and document row of the package.
    static std::string contents() {
        return local("SELECT * FROM UIU ORDER BY rowid") + "/" + local("SELECT * FROM CIVIUIU ORDER BY rowid") + "/" +
               local("SELECT * FROM IMMUIU ORDER BY rowid");
    }
    // "SALVA NUOVA SITUAZIONE" with the transformation check's box and the closing box; the save time.
    std::string saveWith(const std::string& check, const std::string& done) {
        boxes.expectMessage(check);
        boxes.expectMessage(done);
        W().cmdSave.click();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ(0u, modal.pending());
        return saveTime();
    }
    // The save time: the DATA_LAV of the batch's new unit rows, all one.
    static std::string saveTime() { return srv("SELECT DISTINCT DATA_LAV FROM KEBOUIU WHERE UTENTE_FINE IS NULL AND "
                                               "DATA_LAV > '2025'"); }
    // The end the server gave the rows the save closed: the second before the start, by its own
    // clock, of the save's new rows, all one.
    static std::string closedAt() {
        const std::string start = srv("SELECT DISTINCT DATA_INIZIO_VAL FROM KEBOUIU WHERE DATA_LAV='" + saveTime() + "'");
        return start.size() == 14 ? UtilityVarie::StampMinusOneSecond(start) : "no single start: " + start;
    }
};

// ---- The batch and what the server makes of it

TEST_F(PackageSaveTest, MarkedUnitsTravelAsOneBatchAndTheReloadShowsTheResult) {
    // Street names of the server with the batch's separators load and save untouched.
    serverSql("UPDATE KEBODSTR SET NOME='RO;MA ''' || char(222) || '' WHERE PKID_STRA=1");
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    W().WorkListId = [] { return std::int32_t{8}; };  // the strip moved on: the package's list stays
    std::uint8_t skip = 1;
    W().RimuoviUiu(1, skip);                                            // cancelled: unit 1
    pkgSql("UPDATE UIU SET OPERAZIONE=1, NOTE='a;b ''c''' WHERE PKID_UIU=101");  // changed: unit 2
    pkgSql("UPDATE UIU SET OPERAZIONE=8 WHERE PKID_UIU=106");              // no known bit: unit 6
    newUnit(107, 7, "107_1.JPG");                                       // inserted: unit 7
    newUnit(108, 8);                                                    // inserted and changed: unit 8
    pkgSql("UPDATE UIU SET OPERAZIONE=3 WHERE PKID_UIU=108");
    pkgSql("UPDATE IMMUIU SET DESCRIZIONE='Vista; sud' WHERE UNIMM=7");
    boxes.expectMessage(kMotherLeft);  // the frazionamento of unit 3 is still pending
    // Last, after the reload: units 1, 2, 7 and 8 (not 6) and unit 7's picture.
    boxes.expectMessage("Salvataggio completato: 4 unit\xC3\xA0 salvate, 1 documento inviato.");
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());

    const std::string ts = saveTime();
    ASSERT_TRUE(std::regex_match(ts, std::regex("20[0-9]{12}"))) << ts;
    // Unit 1 closed by the save with its open addresses; its address closed in 2012 keeps its end.
    const std::string closed = closedAt();
    EXPECT_EQ(closed + "|DEMO", srv("SELECT DATA_FINE_VAL, UTENTE_FINE FROM KEBOUIU WHERE PKID_UIU=1"));
    EXPECT_EQ("20120101000000;" + closed + ";" + closed + ";" + closed + ";" + closed,
              srv("SELECT DATA_FINE_VAL FROM KEBOCIVI_UIU WHERE PKID_UIU=1 ORDER BY DATA_FINE_VAL"));
    // Units 2, 5 and 7 have a new open row of the save; unit 6 keeps its row; the earlier rows are closed.
    EXPECT_EQ("2|A02|2|a;b 'c';3|A02|2|Ampliamento 2018;4|C06|1|NULL;5|A02|2|NULL;6|C06|2|Senza indirizzo;7|C06|1|NULL;"
              "8|C06|1|NULL",
              srv("SELECT UNIMM, CATEGORIA, CLASSE, NOTE FROM KEBOUIU WHERE PARTICELLA='00101' AND "
                  "DATA_FINE_VAL='99991231000000' ORDER BY UNIMM"));
    EXPECT_EQ("2;7;8", srv("SELECT UNIMM FROM KEBOUIU WHERE DATA_LAV='" + ts + "' ORDER BY UNIMM"));
    EXPECT_EQ("100.5|50", srv("SELECT SUP_CAT, MILLESIMI_TERRENO FROM KEBOUIU WHERE UNIMM=7 AND DATA_LAV='" + ts + "'"));
    EXPECT_EQ("0", srv("SELECT COUNT(*) FROM KEBOUIU WHERE PKID_UIU = 101 AND DATA_FINE_VAL='99991231000000'"));
    // Addresses and documents follow the new rows; the staging tables are empty again.
    EXPECT_EQ("2|2|A|1|3;7|3|C|1|107;8|3|C|1|108",
              srv("SELECT U.UNIMM, C.PKID_CIVI, C.SCALA, C.PIANO, C.INTERNO FROM KEBOCIVI_UIU C JOIN KEBOUIU U ON "
                  "U.PKID_UIU=C.PKID_UIU WHERE U.DATA_LAV='" + ts + "' ORDER BY U.UNIMM"));
    EXPECT_EQ("2|1|U101_1.jpg|Planimetria primo piano;7|1|580_7_1.JPG|Vista; sud",
              srv("SELECT U.UNIMM, I.PROG_IMM, I.NOMEFILE, I.DESCRIZIONE FROM KEBOUIU_IMM I JOIN KEBOUIU U ON "
                  "U.PKID_UIU=I.PKID_UIU WHERE U.DATA_LAV='" + ts + "' ORDER BY U.UNIMM"));
    EXPECT_EQ("0|0", srv("SELECT (SELECT COUNT(*) FROM KEBOCIVI_UIU_APPO), (SELECT COUNT(*) FROM KEBOUIU_IMM_APPO)"));
    // Work list 7: unit 1's open row updated, the others inserted after the largest number.
    EXPECT_EQ("1|1|" + ts + "|" + ts + ";2|3|20240115000000|NULL;3|8|" + ts + "|" + ts + ";4|7|" + ts + "|" + ts +
                  ";5|2|" + ts + "|" + ts,
              srv("SELECT PROG_LAV, UNIMM, DATA_LAV, DATA_LAV_T_GIS FROM KEBOPLAV WHERE PARTICELLA='00101' AND "
                  "ID_LAV=7 ORDER BY PROG_LAV"));
    EXPECT_EQ("0", srv("SELECT COUNT(*) FROM KEBOPLAV WHERE ID_LAV=8 AND PARTICELLA='00101'"));
    // The procedure got the same save time; the picture went through upload/ under the province's
    // code to the server, which keeps it under its own name.
    const auto calls = requestsWith("aggiorna_terreni");
    ASSERT_EQ(1u, calls.size());
    EXPECT_NE(std::string::npos, calls[0].find("aggiorna_terreni('L682',12,'00101',' ',TO_DATE('" + ts)) << calls[0];
    EXPECT_EQ("jpeg 107_1.JPG", testing_support::readFile(server->filesDir() / "580_7_1.JPG"));
    EXPECT_EQ(1u, requestsWith("filename=012580_7_1.JPG bytes=14 (a unit document) -> 200").size());
    EXPECT_TRUE(documents::Coda().empty());
    EXPECT_TRUE(fs::is_empty(current()));
    // The reload: the server's state, no marks.
    EXPECT_EQ(7, W().ListaUIU.count());
    EXPECT_EQ("2|0;3|0;4|0;5|0;6|0;7|0;8|0", local("SELECT UNIMM, COUNT(OPERAZIONE) FROM UIU GROUP BY UNIMM"));
    EXPECT_EQ("7|580_7_1.JPG", local("SELECT UNIMM, NOMEFILE FROM IMMUIU WHERE UNIMM=7"));
    EXPECT_EQ("RO;MA '" + kThorn, local("SELECT DISTINCT NOME FROM CIVIUIU WHERE PKID_STRA=1"));
}

TEST_F(PackageSaveTest, NothingToSendStillChecksAndReloads) {
    for (const char* marks : {"NULL", "8"}) {
        SCOPED_TRACE(marks);
        corr();
        pkgSql(std::string("UPDATE UIU SET OPERAZIONE=") + marks);
        addPicture(2, 5, "101_5.JPG");  // a picture of a unit that is not sent
        server->resetLog();
        boxes.expectMessage(kMotherLeft);
        W().cmdSave_Click();
        EXPECT_EQ(0u, executes());
        EXPECT_EQ(0u, sequenceReads());
        EXPECT_EQ(1u, requestsWith("testfrazui").size());
        EXPECT_EQ("0", local("SELECT COUNT(*) FROM IMMUIU WHERE STATO=1")) << "reloaded";
    }
}

TEST_F(PackageSaveTest, NoToTheQuestionKeepsTheParcelSoTheSaveWritesOnlyIt) {
    const std::string other = srv("SELECT * FROM KEBOUIU WHERE PARTICELLA='00102' ORDER BY PKID_UIU") + "#" +
                              srv("SELECT * FROM KEBOPLAV WHERE PARTICELLA='00102'");
    corr();
    pkgSql("UPDATE UIU SET OPERAZIONE=1, NOTE='Rifatto' WHERE PKID_UIU=101");
    boxes.expectMessage(frmFltUIU::kModificheNonSalvate, prompt::No);
    corr("00102");
    boxes.expectMessage(kMotherLeft);
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("2|Rifatto", srv("SELECT UNIMM, NOTE FROM KEBOUIU WHERE PARTICELLA='00101' AND DATA_LAV='" + saveTime() +
                               "'"));
    EXPECT_EQ(other, srv("SELECT * FROM KEBOUIU WHERE PARTICELLA='00102' ORDER BY PKID_UIU") + "#" +
                         srv("SELECT * FROM KEBOPLAV WHERE PARTICELLA='00102'"));
    EXPECT_EQ("PARTICELLA: 101", W().lblParticella.caption()) << "the reload is the same parcel's";
}

TEST_F(PackageSaveTest, WithoutAWorkListTheNumbersGoOnFromTheServersRows) {
    serverSql("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UTENTE, ID_LAV, PROG_LAV, UNIMM, DATA_LAV) "
              "VALUES ('L682', 12, '00101', ' ', 'DEMO', 0, 5, 2, '20240101000000')");
    W().WorkListId = [] { return std::int32_t{0}; };
    for (int save = 0; save < 2; ++save) saveParcel101("UPDATE UIU SET OPERAZIONE=1 WHERE UNIMM IN (2, 5)");
    EXPECT_EQ("5;6;7;8;9", srv("SELECT PROG_LAV FROM KEBOPLAV WHERE PARTICELLA='00101' AND ID_LAV=0 ORDER BY PROG_LAV"));
    // A failed read of those numbers is a failed save (without addresses it is the save's first
    // request).
    corr();
    pkgSql("UPDATE UIU SET OPERAZIONE=1 WHERE UNIMM=2");
    pkgSql("DELETE FROM CIVIUIU");
    const std::string before = serverState();
    server->fault("error", "ORA-00942: table or view does not exist");
    boxes.expectMessage("re:ORA-00942", prompt::OK, "SQL");
    boxes.expectMessage(frmFltUIU::kSalvataggioFallito);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(before, serverState());
    EXPECT_EQ("1", local("SELECT OPERAZIONE FROM UIU WHERE UNIMM=2"));
}

// Another clerk's save on the parcel and list since the load has taken the next work-list number:
// the save numbers its rows after the server's. A refusal of the key all the same (another save
// between that read and the batch) is said in Italian beside the server's text, and the next
// click goes through.
TEST_F(PackageSaveTest, AnotherClerksWorkListRowSinceTheLoadTakesNoNumberFromTheSave) {
    const auto rows = [] {
        return srv("SELECT PROG_LAV, UNIMM, UTENTE, DATA_LAV IS NOT NULL FROM KEBOPLAV WHERE ID_LAV=7 AND "
                   "PARTICELLA='00101' ORDER BY PROG_LAV");
    };
    corr();
    EXPECT_EQ("1|1|DEMO|0;2|3|DEMO|1", rows());
    serverSql("INSERT INTO KEBOPLAV (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, ISTATP, UTENTE, ID_LAV, PROG_LAV, MOTI_RICH, "
              "UNIMM, DATA_LAV) VALUES ('L682', 12, '00101', ' ', 12, 'ROSSI', 7, 3, 0, 6, '20240301000000')");
    pkgSql("UPDATE UIU SET OPERAZIONE=1 WHERE UNIMM IN (2, 5)");
    boxes.expectMessage(kMotherLeft);
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("1|1|DEMO|0;2|3|DEMO|1;3|6|ROSSI|1;4|2|DEMO|1;5|5|DEMO|1", rows());

    pkgSql("UPDATE UIU SET OPERAZIONE=1 WHERE UNIMM=4");
    const std::string refusal = "Statement 3 of 4 failed, nothing was applied: UNIQUE constraint failed: "
                                "KEBOPLAV.COD_NAZIONALE, KEBOPLAV.FOGLIO, KEBOPLAV.PARTICELLA, KEBOPLAV.SUB, "
                                "KEBOPLAV.ID_LAV, KEBOPLAV.PROG_LAV";
    server->fault("error", refusal, "execute");
    boxes.expectMessage("re:^Un altro salvataggio ha gi\xC3\xA0 scritto nella lista di lavorazione .*\rRisposta del "
                        "server: Statement 3 of 4 failed, nothing was applied: UNIQUE constraint failed: KEBOPLAV",
                        prompt::OK, "SQL");
    boxes.expectMessage(frmFltUIU::kSalvataggioFallito);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    boxes.expectMessage(kMotherLeft);
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("1|1|DEMO|0;2|3|DEMO|1;3|6|ROSSI|1;4|2|DEMO|1;5|5|DEMO|1;6|4|DEMO|1", rows());
}

// Another clerk saved unit 1 since the load: the save says so and names that clerk, rather than
// take the other version for another unit at the same flat, and sends nothing. No keeps the
// package and its change; Yes loads the parcel again, with the other clerk's version, which then
// saves as any other.
TEST_F(PackageSaveTest, AUnitAnotherUserSavedSinceTheLoadIsNamedAndTheParcelOfferedAgain) {
    corr();
    const std::string pk = local("SELECT PKID_UIU FROM UIU WHERE UNIMM=1");
    const std::string unit1 = "FOGLIO=12 AND PARTICELLA='00101' AND UNIMM=1 AND DATA_FINE_VAL='" + kOpen + "'";
    // ROSSI's save: a new version of unit 1 at its flat.
    serverSql("INSERT INTO KEBOUIU (COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_LAV, CATEGORIA, CLASSE, "
              "CONSISTENZA, RENDITA, UTENTE) SELECT COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, '20250101000000', "
              "CATEGORIA, '4', CONSISTENZA, RENDITA, 'ROSSI' FROM KEBOUIU WHERE " + unit1);
    serverSql("INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO) SELECT C.PKID_CIVI, N.PKID_UIU, "
              "C.SCALA, C.PIANO, C.INTERNO FROM KEBOCIVI_UIU C, KEBOUIU N WHERE C.PKID_UIU=" + pk +
              " AND C.UTENTE_FINE='ROSSI' AND N.UTENTE='ROSSI'");
    pkgSql("UPDATE UIU SET CLASSE='5', OPERAZIONE=1 WHERE UNIMM=1");
    const std::string offer = "\\.\rCaricare di nuovo la particella\\? Le modifiche non salvate andranno perse\\.$";
    expectRefusedSave("re:^Salvataggio non eseguito: dopo il caricamento della particella, sul server l'unit\xC3\xA0 1 "
                      "\xC3\xA8 stata modificata da ROSSI" + offer);
    // Units closed by two saves, one of them from data that kept no user.
    serverSql("UPDATE KEBOUIU SET DATA_FINE_VAL='20250101000000' WHERE FOGLIO=12 AND PARTICELLA='00101' AND UNIMM=2 "
              "AND DATA_FINE_VAL='" + kOpen + "'");
    expectRefusedSave("re:sul server sono state modificate le unit\xC3\xA0 1 \\(ROSSI\\), 2 \\(utente non indicato\\)" +
                      offer);
    serverSql("UPDATE KEBOUIU SET DATA_FINE_VAL='" + kOpen + "' WHERE FOGLIO=12 AND PARTICELLA='00101' AND UNIMM=2 "
              "AND DATA_FINE_VAL='20250101000000'");

    boxes.expectMessage("re:da ROSSI" + offer, prompt::Yes);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("4|NULL", local("SELECT CLASSE, OPERAZIONE FROM UIU WHERE UNIMM=1")) << "ROSSI's version loaded";
    pkgSql("UPDATE UIU SET CLASSE='5', OPERAZIONE=1 WHERE UNIMM=1");
    boxes.expectMessage(kMotherLeft);
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("1|5|DEMO", srv("SELECT COUNT(*) || '|' || MAX(CLASSE) || '|' || MAX(UTENTE) FROM KEBOUIU WHERE " + unit1));
}

// Work list 20 holds an open row for each of units 1, 2 and 3 of parcel 101. A stored unit that
// takes another number closes its own row, found by the number the server holds for it, and gets
// no new one: unit 2 as 8, a free number, and unit 1 as 3, the number of a unit cancelled beside
// it, which closes its own row.
TEST_F(PackageSaveTest, ARenumberedUnitClosesItsOwnWorkListRow) {
    W().WorkListId = [] { return std::int32_t{20}; };
    corr();
    for (const char* m : {"UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU=103", "UPDATE CIVIUIU SET OPERAZIONE=4 WHERE PKID_UIU=103",
                          "UPDATE IMMUIU SET STATO=4 WHERE UNIMM=3", "UPDATE UIU SET UNIMM=3, OPERAZIONE=1 WHERE PKID_UIU=1",
                          "UPDATE UIU SET UNIMM=8, OPERAZIONE=1 WHERE PKID_UIU=101"})
        pkgSql(m);
    boxes.expectMessage(std::string(packagesave::kFiglie) + frmFltUIU::kFiglieMancanti + "101 (9)");  // 8 is the renumbered unit
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("1|1|1;2|2|1;3|3|1", srv("SELECT PROG_LAV, UNIMM, DATA_LAV IS NOT NULL FROM KEBOPLAV WHERE ID_LAV=20 AND "
                                       "PARTICELLA='00101' ORDER BY PROG_LAV"));
}

// Work list 20 holds an open row for each of units 1, 2 and 3 of parcel 101. Unit 3 cancelled, or
// given number 12, beside a new unit 3: unit 3 closes its own row once, and the new unit gets a
// row of its own.
class NewUnitBesideTest : public PackageSaveTest, public testing::WithParamInterface<const char*> {};

TEST_P(NewUnitBesideTest, ANewUnitLeavesTheOpenRowOfTheUnitThatHadItsNumber) {
    W().WorkListId = [] { return std::int32_t{20}; };
    corr();
    pkgSql(GetParam());
    pkgSql("UPDATE CIVIUIU SET OPERAZIONE=(SELECT OPERAZIONE FROM UIU WHERE PKID_UIU=103) WHERE PKID_UIU=103");
    newUnit(200, 3);
    boxes.expectMessage("re:.");  // the pending split of unit 3
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("1|1|0;2|2|0;3|3|1;4|3|1", srv("SELECT PROG_LAV, UNIMM, DATA_LAV IS NOT NULL FROM KEBOPLAV WHERE ID_LAV=20 "
                                             "AND PARTICELLA='00101' ORDER BY PROG_LAV"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NewUnitBesideTest,
                         testing::Values("UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU=103",
                                         "UPDATE UIU SET UNIMM=12, OPERAZIONE=1 WHERE PKID_UIU=103"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Cancelled" : "Renumbered");
                         });

// Work list 20 holds a row of its own for each of units 1, 2 and 3 of parcel 101, and one for
// unit 2 of parcel 104. A save of unit 2 marks its own row worked and no other; a second save of
// it, its row worked already, adds a row under the next number.
TEST_F(PackageSaveTest, ASaveMarksWorkedOnlyTheWorkListRowsOfTheUnitsItSends) {
    W().WorkListId = [] { return std::int32_t{20}; };
    const auto rows = [] {
        return srv("SELECT PARTICELLA, PROG_LAV, UNIMM, DATA_LAV IS NOT NULL FROM KEBOPLAV WHERE ID_LAV=20 AND "
                   "PARTICELLA IN ('00101', '00104') ORDER BY PARTICELLA, PROG_LAV");
    };
    const std::string otherLists = srv("SELECT * FROM KEBOPLAV WHERE ID_LAV <> 20 ORDER BY ID_LAV, PARTICELLA, PROG_LAV");
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        saveParcel101("UPDATE UIU SET OPERAZIONE=1 WHERE UNIMM=2");
    }
    EXPECT_EQ("00101|1|1|0;00101|2|2|1;00101|3|3|0;00101|4|2|1;00104|1|1|0;00104|2|2|0", rows());
    EXPECT_EQ(otherLists, srv("SELECT * FROM KEBOPLAV WHERE ID_LAV <> 20 ORDER BY ID_LAV, PARTICELLA, PROG_LAV"));
    // The reloaded package: units 1 and 3 still wait for their review.
    EXPECT_EQ("1;3", local("SELECT UNIMM FROM PLAV WHERE DATA_LAV IS NULL ORDER BY UNIMM"));
}

// The workspace's clock an hour ahead of the server's, as on another clerk's machine: the save's
// unit rows are still dated by the server, so the next save, from a right clock, closes the
// version after it began, and at no second are two rows of the unit valid.
TEST_F(PackageSaveTest, AVersionSavedAfterOneFromAFasterClockKeepsItsPlaceInTheHistory) {
    const char* zone = std::getenv("TZ");
    const std::string keptZone = zone ? zone : "";
    const std::time_t now = std::time(nullptr);
    std::tm here{};
    localtime_r(&now, &here);
    // POSIX writes a zone east of Greenwich with a minus: an hour further east than this one.
    const long east = here.tm_gmtoff + 3600;
    const long west = -east;
    char ahead[32];
    std::snprintf(ahead, sizeof ahead, "FST%s%ld:%02ld", west < 0 ? "-" : "", std::labs(west) / 3600,
                  std::labs(west) % 3600 / 60);
    std::vector<std::string> stamps;
    for (const std::string& clock : {std::string(ahead), std::string()}) {
        SCOPED_TRACE(clock.empty() ? "the right clock" : "a clock an hour ahead");
        if (!clock.empty()) {
            ::setenv("TZ", clock.c_str(), 1);
        } else if (zone) {
            ::setenv("TZ", keptZone.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
        stamps.push_back(UtilityVarie::GetNowStamp());
        saveParcel101("UPDATE UIU SET OPERAZIONE=1, NOTE='Salvata alle " + stamps.back() + "' WHERE UNIMM=2");
    }
    ASSERT_GT(stamps[0], stamps[1]) << "the first save's clock ran ahead";
    const std::string unit2 = "PARTICELLA='00101' AND UNIMM=2";
    // The version of the fast clock is valid from its start to its end, the second before the next.
    const std::string fast = srv("SELECT DATA_INIZIO_VAL || '-' || DATA_FINE_VAL FROM KEBOUIU WHERE " + unit2 +
                                 " AND NOTE='Salvata alle " + stamps[0] + "'");
    ASSERT_EQ(29u, fast.size()) << fast;
    EXPECT_LE(fast.substr(0, 14), fast.substr(15));
    EXPECT_EQ(UtilityVarie::StampMinusOneSecond(srv("SELECT DATA_INIZIO_VAL FROM KEBOUIU WHERE " + unit2 +
                                                    " AND DATA_FINE_VAL='99991231000000'")),
              fast.substr(15));
    EXPECT_EQ("", srv("SELECT A.PKID_UIU || '/' || B.PKID_UIU FROM KEBOUIU A JOIN KEBOUIU B ON A.PKID_UIU < B.PKID_UIU "
                      "AND B.PARTICELLA=A.PARTICELLA AND B.UNIMM=A.UNIMM AND A.DATA_INIZIO_VAL <= B.DATA_FINE_VAL AND "
                      "B.DATA_INIZIO_VAL <= A.DATA_FINE_VAL WHERE A.PARTICELLA='00101' AND A.UNIMM=2 AND A.FOGLIO=12 AND "
                      "B.FOGLIO=12"))
        << "rows valid together";
    // The workspace at the version's first and last second lists unit 2 once, as that version.
    for (const std::string& date : {fast.substr(0, 14), fast.substr(15)}) {
        SCOPED_TRACE(date);
        W().VersionDate = [date] { return date; };
        corr();
        EXPECT_EQ("Salvata alle " + stamps[0], local("SELECT NOTE FROM UIU WHERE UNIMM=2"));
    }
}

// A new document goes out under the province's code of the parcel's municipality: a station
// whose local tables do not know it says so at the save and sends nothing; without new documents
// the save needs no province.
TEST_F(PackageSaveTest, ANewDocumentOfAMunicipalityTheTablesDoNotKnowIsSaidAtTheSave) {
    serverSql("INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, "
              "CATEGORIA, CLASSE, UTENTE) VALUES (900, 'Z999', 1, '00001', ' ', 1, '20000101000000', 'A02', '1', "
              "'DEMO')");
    ParticellaCorrente = {.Livello = 4, .COD_NAZIONALE = "Z999", .FOGLIO = 1, .PARTICELLA = "00001", .SUB = " "};
    W().ImpostaEstremiCorrent();
    ASSERT_EQ(1, W().ListaUIU.count());
    pkgSql("UPDATE UIU SET OPERAZIONE=1, NOTE='Nuova foto' WHERE UNIMM=1");
    addPicture(1, 1, "900_1.JPG");
    server->resetLog();
    expectRefusedSave(std::string(documents::kProvinciaIgnota) + "Z999\r" + frmFltUIU::kSalvataggioFallito);
    EXPECT_TRUE(fs::exists(current() / "900_1.JPG")) << "the picture waits in the package";
    // The picture taken away, the unit goes.
    pkgSql("DELETE FROM IMMUIU WHERE UNIMM=1 AND STATO=1");
    boxes.expectMessage("Salvataggio completato: 1 unit\xC3\xA0 salvata.");
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("Nuova foto", srv("SELECT NOTE FROM KEBOUIU WHERE PKID_UIU > 900 AND COD_NAZIONALE='Z999'"));
}

TEST_F(PackageSaveTest, TheDemoRenumberingLeavesOneValidUnitUnderTheNewNumber) {
    serverSql("INSERT INTO KEBOUIU_IMM (PKID_UIU, PROG_IMM, NOMEFILE, DESCRIZIONE) VALUES (121, 1, 'U121_1.jpg', 'Box')");
    corr("00120");
    ASSERT_EQ(603, W().IdTrasfCorrente);
    modal.expect<frmInsUIU>([](frmInsUIU& f) {
        EXPECT_EQ("4", f.txtSub.text());
        EXPECT_EQ("2", f.txtSubOld.text());
        ASSERT_EQ(1, f.lstDocumenti.listCount()) << "the unit's own documents, filed under its old number";
        EXPECT_EQ("Box\tU121_1.jpg", f.lstDocumenti.list(0));
        f.cmdSave_Click();
    });
    W().EseguiLavorazione();
    boxes.expectMessage(packagesave::kCompletata);
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(0u, modal.pending());
    const std::string ts = saveTime();
    EXPECT_EQ("1|20100101000000;4|" + ts, srv("SELECT UNIMM, DATA_LAV FROM KEBOUIU WHERE PARTICELLA='00120' AND "
                                             "DATA_FINE_VAL='99991231000000' ORDER BY UNIMM"));
    EXPECT_EQ(closedAt() + "|DEMO", srv("SELECT DATA_FINE_VAL, UTENTE_FINE FROM KEBOUIU WHERE PKID_UIU=121"));
    // The address went with the unit: closed on the old row, open on the new one.
    EXPECT_EQ(closedAt(), srv("SELECT DATA_FINE_VAL FROM KEBOCIVI_UIU WHERE PKID_UIU=121"));
    EXPECT_EQ("1|C|0|NULL", srv("SELECT C.PKID_CIVI, C.SCALA, C.PIANO, IFNULL(C.INTERNO, 'NULL') FROM KEBOCIVI_UIU C "
                                "JOIN KEBOUIU U ON U.PKID_UIU=C.PKID_UIU WHERE U.PARTICELLA='00120' AND U.UNIMM=4 AND "
                                "C.DATA_FINE_VAL='99991231000000'"));
    EXPECT_EQ("1", srv("SELECT FLAG_LAVO FROM KEBOFRAZUI WHERE ID_TRASF=603"));
    EXPECT_EQ("1|U121_1.jpg|Box", srv("SELECT I.PROG_IMM, I.NOMEFILE, I.DESCRIZIONE FROM KEBOUIU_IMM I JOIN KEBOUIU U "
                                      "ON U.PKID_UIU=I.PKID_UIU WHERE U.PARTICELLA='00120' AND U.UNIMM=4"));
    EXPECT_EQ(2, W().ListaUIU.count());
    EXPECT_EQ(TransformationLayout::kNoTransformation, W().lblOperazione.caption());
}

TEST_F(PackageSaveTest, TheCancelledUnitsDocumentsGoButNotThoseOfTheUnitThatTookItsNumber) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    std::uint8_t skip = 1;
    W().RimuoviUiu(103, skip);  // unit 3 and its two documents
    newUnit(200, 3, "200_1.JPG", 1);
    addPicture(3, 2, "200_2.JPG");
    boxes.expectMessage(kDaughtersMissing);  // the split's mother is gone, its daughters not there
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    const std::string ts = saveTime();
    EXPECT_EQ("1|580_3_1.JPG;2|580_3_2.JPG",
              srv("SELECT I.PROG_IMM, I.NOMEFILE FROM KEBOUIU_IMM I JOIN KEBOUIU U ON U.PKID_UIU=I.PKID_UIU WHERE "
                  "U.UNIMM=3 AND U.DATA_LAV='" + ts + "' ORDER BY I.PROG_IMM"));
    for (const char* name : {"580_3_1.JPG", "580_3_2.JPG"}) EXPECT_TRUE(fs::exists(server->filesDir() / name)) << name;
    EXPECT_EQ(closedAt(), srv("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=103"));
}

// Unit 3 cancelled, a new unit 3 added, then the cancelled one confirmed again (Enter on
// "Conferma"): refused as any other claim on a live number; the save sends the cancel and the new
// unit whole, and the parcel stays savable.
TEST_F(PackageSaveTest, ACancelledUnitConfirmedBackUnderATakenNumberIsRefused) {
    corr();
    select("U103");
    W().cmdRimuovi.click();
    modal.expect<frmInsUIU>([this](frmInsUIU& f) {
        f.txtSub.setText("3");
        f.txtClasse.setText("1");
        f.cmbCategoria.setListIndex(1);
        f.txtMillesimi.setText("40");
        addAddress(f, 3, 2, "PIAZZA MONTE GRAPPA", "1", {"D", "2", "8"});
        f.cmdSave_Click();
    });
    W().cmdAggiungi.click();
    select("U103");
    modal.expect<frmInsUIU>([this](frmInsUIU& f) {
        boxes.expectMessage("Il subalterno 3 \xC3\xA8 gi\xC3\xA0 valido sulla particella.");
        f.cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ(0, f.Salvato);
        f.cmdAnnulla_Click();
    });
    W().cmdModifica.click();
    EXPECT_EQ("Can", W().ListaUIU.item("U103").subItem("OP"));
    EXPECT_EQ("1", local("SELECT COUNT(*) FROM UIU WHERE UNIMM=3 AND OPERAZIONE<>4"));
    const std::string ts = saveWith(kDaughtersMissing, packagesave::TestoCompletato(2, 0, 0));
    EXPECT_EQ(closedAt(), srv("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=103"));
    // One live unit 3, the new one, and its address open on its live row only.
    EXPECT_EQ("C06|1|40|" + ts, srv("SELECT CATEGORIA, CLASSE, MILLESIMI_TERRENO, DATA_LAV FROM KEBOUIU WHERE "
                                   "PARTICELLA='00101' AND UNIMM=3 AND DATA_FINE_VAL='99991231000000'"));
    EXPECT_EQ("3|D|2|8|99991231000000", srv("SELECT C.PKID_CIVI, C.SCALA, C.PIANO, C.INTERNO, U.DATA_FINE_VAL FROM "
                                            "KEBOCIVI_UIU C JOIN KEBOUIU U ON U.PKID_UIU=C.PKID_UIU WHERE "
                                            "U.PARTICELLA='00101' AND U.UNIMM=3 AND C.DATA_FINE_VAL='99991231000000'"));
    EXPECT_EQ(0, W().MostraEsitoInterni()) << "the reloaded parcel saves again";
}

// Unit 4 of parcel 00120 cancelled, the renumbering 603 of unit 2 onto 4, then unit 4 cancelled
// again: the repeat changes nothing, and the renumbered unit's new version takes its picture to
// the server, the cancelled unit's staying behind.
TEST_F(PackageSaveTest, ARepeatCancelBesideARenumberedUnitKeepsItsDocumentsOnTheServer) {
    // A unit 4 of its own, not the renumbering's new version of unit 2.
    serverSql("UPDATE KEBOFRAZUI SET FLAG_LAVO='1' WHERE ID_TRASF=603; INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, "
              "FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, DATA_FINE_VAL, DATA_LAV, CATEGORIA, CLASSE, "
              "MILLESIMI_TERRENO, UTENTE) VALUES (125, 'L682', 12, '00120', ' ', 4, '20100101000000', '99991231000000', "
              "'20100101000000', 'C06', '1', 100, 'DEMO'); UPDATE KEBOFRAZUI SET FLAG_LAVO='0' WHERE ID_TRASF=603");
    serverSql("INSERT INTO KEBOUIU_IMM (PKID_UIU, PROG_IMM, NOMEFILE, DESCRIZIONE) VALUES (121, 1, 'U121_1.jpg', "
              "'Box'), (125, 1, 'U125_1.jpg', 'Cantina')");
    corr("00120");
    ASSERT_EQ(603, W().IdTrasfCorrente);
    ASSERT_EQ("U120::1 U121::2 U125::4", listRows());
    select("U125");
    W().cmdRimuovi.click();
    modal.expect<frmInsUIU>([](frmInsUIU& f) {
        EXPECT_EQ("4", f.txtSub.text());
        f.cmdSave_Click();
    });
    W().EseguiLavorazione();
    ASSERT_EQ("121|4|1", local("SELECT PKID_UIU, UNIMM, OPERAZIONE FROM UIU WHERE PKID_UIU=121"));
    const std::string before = contents();
    select("U125");
    W().cmdRimuovi.click();
    EXPECT_EQ(before, contents());
    const std::string ts = saveWith(packagesave::kCompletata, packagesave::TestoCompletato(2, 0, 0));
    EXPECT_EQ(closedAt(), srv("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=125"));
    EXPECT_EQ("1|U121_1.jpg|Box", srv("SELECT I.PROG_IMM, I.NOMEFILE, I.DESCRIZIONE FROM KEBOUIU_IMM I JOIN KEBOUIU U "
                                      "ON U.PKID_UIU=I.PKID_UIU WHERE U.PARTICELLA='00120' AND U.UNIMM=4 AND "
                                      "U.DATA_FINE_VAL='99991231000000'"));
}

// Unit 3 cancelled by `cancel`, a new unit 3 with a picture added, then `cancel` again: the
// repeat changes nothing of the new unit, and the save sends it with its picture.
void PackageSaveTest::repeatBesideANewUnit(const std::function<void()>& cancel, const std::string& check,
                                           const std::function<void()>& beforeSave) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    cancel();
    ASSERT_EQ("4", local("SELECT OPERAZIONE FROM UIU WHERE PKID_UIU=103"));
    newUnit(200, 3, "200_1.JPG");
    W().AggiornaRigaUiu(200);
    const std::string before = contents();
    cancel();
    EXPECT_EQ(before, contents());
    EXPECT_EQ("Ins", W().ListaUIU.item("U200").subItem("OP"));
    EXPECT_EQ("Can", W().ListaUIU.item("U103").subItem("OP"));
    if (beforeSave) beforeSave();
    boxes.expectMessage(check);
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("C06|580_3_1.JPG", srv("SELECT U.CATEGORIA, I.NOMEFILE FROM KEBOUIU U JOIN KEBOUIU_IMM I ON "
                                     "I.PKID_UIU=U.PKID_UIU WHERE U.PARTICELLA='00101' AND U.UNIMM=3 AND "
                                     "U.DATA_FINE_VAL='99991231000000'"));
    EXPECT_EQ("jpeg 200_1.JPG", testing_support::readFile(server->filesDir() / "580_3_1.JPG"));
}

TEST_F(PackageSaveTest, ARepeatCancelLeavesTheUnitThatTookTheNumberWhole) {
    repeatBesideANewUnit(
        [] {
            select("U103");
            W().cmdRimuovi.click();  // the second time on the row that reads "Can"
        },
        kDaughtersMissing);
}

TEST_F(PackageSaveTest, ARepeatSplitLeavesTheUnitThatTookTheMothersNumberWhole) {
    // The daughters share the mother's flat: each gets its own before the save.
    ASSERT_NO_FATAL_FAILURE(repeatBesideANewUnit([] { W().EseguiLavorazione(); }, packagesave::kCompletata, [] {
        pkgSql("UPDATE CIVIUIU SET INTERNO=PKID_UIU WHERE PKID_UIU IN (SELECT PKID_UIU FROM UIU WHERE UNIMM IN (8, 9))");
    }));
    EXPECT_EQ("3;8;9", srv("SELECT UNIMM FROM KEBOUIU WHERE PARTICELLA='00101' AND DATA_FINE_VAL='99991231000000' AND "
                           "UNIMM IN (3, 8, 9) ORDER BY UNIMM"));
}

// ---- Refusals: nothing is sent, nothing changes

// Unit 3 of parcel 00101 (pictures U103_1.jpg and U103_2.jpg) cancelled, its number taken by a
// new unit 3 or by unit 2 (picture U101_1.jpg) renumbered onto it, then the cancelled unit
// confirmed back as unit 12, twice: its two pictures reach the server under unit 12, once each,
// and none of them under unit 3, which keeps its own.
struct TakenNumber {
    const char* what;
    bool renumbering;       // unit 2 renumbered onto 3 (else a new unit 3)
    std::string check;      // the transformation check's box
    const char* unit3;      // the pictures of the server's valid unit 3
};

void PrintTo(const TakenNumber& c, std::ostream* os) { *os << c.what; }

class TakenNumberTest : public PackageSaveTest, public testing::WithParamInterface<TakenNumber> {};

TEST_P(TakenNumberTest, AUnitConfirmedUnderAnotherNumberTakesItsOwnPictures) {
    const TakenNumber& c = GetParam();
    if (c.renumbering)
        serverSql("INSERT INTO KEBOFRAZUI (ISTATP, COD_NAZIONALE, FOGLIO, ID_TRASF, PART_MADRE, SUB_MADRE, UNIMM_MADRE, "
                  "PART_FIGLIA, SUB_FIGLIA, UNIMM_FIGLIA, FLAG_TIPO_DOC, FLAG_TIPO_TRASF, DATA_LAV, FLAG_LAVO, "
                  "PROT_TIF, SE_ROW_ID) VALUES (12, 'L682', 12, 610, '00101', ' ', '2', '00101', ' ', '3', 'U', '2', "
                  "'20240101000000', '0', 'VA0012610', 50)");
    corr();
    select("U103");
    W().cmdRimuovi.click();
    if (c.renumbering) {
        ASSERT_EQ(610, W().IdTrasfCorrente);
        modal.expect<frmInsUIU>([](frmInsUIU& f) {
            EXPECT_EQ("3", f.txtSub.text());
            f.cmdSave_Click();
        });
        W().EseguiLavorazione();
    } else {
        newUnit(200, 3);
        W().AggiornaRigaUiu(200);
    }
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        select("U103");
        modal.expect<frmInsUIU>([](frmInsUIU& f) {
            EXPECT_EQ((std::vector<std::string>{"Planimetria 2018\tU103_1.jpg", "Prospetto\tU103_2.jpg"}),
                      (std::vector<std::string>{f.lstDocumenti.list(0), f.lstDocumenti.list(1)}));
            EXPECT_EQ(2, f.lstDocumenti.listCount());
            f.txtSub.setText("12");
            f.cmdSave_Click();
            EXPECT_EQ(1, f.Salvato);
        });
        W().cmdModifica.click();
    }
    const std::string ts = saveWith(c.check, packagesave::TestoCompletato(2, 0, 0));
    auto pictures = [&](int unimm) {
        return srv("SELECT group_concat(NOMEFILE, ';') FROM (SELECT I.NOMEFILE FROM KEBOUIU_IMM I JOIN KEBOUIU U ON "
                   "U.PKID_UIU=I.PKID_UIU WHERE U.PARTICELLA='00101' AND U.UNIMM=" + std::to_string(unimm) +
                   " AND U.DATA_FINE_VAL='99991231000000' ORDER BY I.NOMEFILE)");
    };
    EXPECT_EQ("U103_1.jpg;U103_2.jpg", pictures(12));
    EXPECT_EQ(c.unit3, pictures(3));
    EXPECT_EQ("12|" + ts, srv("SELECT UNIMM, DATA_LAV FROM KEBOUIU WHERE PARTICELLA='00101' AND UNIMM=12"));
    EXPECT_EQ("U103_1.jpg;U103_2.jpg", local("SELECT group_concat(NOMEFILE, ';') FROM (SELECT NOMEFILE FROM IMMUIU "
                                             "WHERE UNIMM=12 ORDER BY NOMEFILE)"))
        << "the reloaded parcel";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakenNumberTest,
    // The server takes the new unit 3 for unit 3's new version (the batch does not say that unit
    // 12 is it); the package knows better and names the number the new unit holds.
    testing::Values(TakenNumber{"a new unit 3", false,
                                std::string(packagesave::kMadri) + frmFltUIU::kNumeroMadreOccupato + "101 (3)", "NULL"},
                    TakenNumber{"unit 2 renumbered onto 3", true, packagesave::kCompletata, "U101_1.jpg"}),
    [](const testing::TestParamInfo<TakenNumber>& info) { return info.param.renumbering ? "Renumbering" : "NewUnit"; });

// The check's box knows a mother by the unit it is, in look-alike pairs: renumbering 603 (unit 2
// of parcel 00120 onto 4) beside a new unit 2 completes it, the new unit 2 staying open beside
// unit 4 and the old unit 2 closed once, while unit 2 in a new version is still its mother; a
// merger of units 3 and 4 of parcel 00101 into 10 whose unit 3 was cancelled beside a new unit 3
// (and unit 10 made) names only unit 4 left, while both units in new versions are both named.
enum class MotherEdit { Renumbered603BesideANewUnit2, Unit2Of603InANewVersion, Unit3CancelledBesideANewUnit3,
                        Units3And4InNewVersions };
struct MotherCase {
    const char* name;
    MotherEdit edit;
    std::string check;
};

std::ostream& operator<<(std::ostream& out, const MotherCase& c) { return out << c.name; }

class MotherCheckTest : public PackageSaveTest, public testing::WithParamInterface<MotherCase> {};

TEST_P(MotherCheckTest, TheCheckNamesTheMotherByTheUnitThePackageRead) {
    const MotherCase& c = GetParam();
    const bool on120 = c.edit == MotherEdit::Renumbered603BesideANewUnit2 || c.edit == MotherEdit::Unit2Of603InANewVersion;
    // A merger of units 3 and 4 into 10, pending before the frazionamento of unit 3.
    serverSql("INSERT INTO KEBOFRAZUI (ISTATP, COD_NAZIONALE, FOGLIO, ID_TRASF, PART_MADRE, SUB_MADRE, UNIMM_MADRE, "
              "PART_FIGLIA, SUB_FIGLIA, UNIMM_FIGLIA, FLAG_TIPO_DOC, FLAG_TIPO_TRASF, DATA_LAV, FLAG_LAVO, PROT_TIF, "
              "SE_ROW_ID) VALUES (12, 'L682', 12, 611, '00101', ' ', '3', '00101', ' ', '10', 'U', '1', "
              "'20230601000000', '0', 'VA0012611', 51), (12, 'L682', 12, 611, '00101', ' ', '4', '00101', ' ', '10', "
              "'U', '1', '20230601000000', '0', 'VA0012611', 52)");
    corr(on120 ? "00120" : "00101");
    const std::int32_t trasf = W().IdTrasfCorrente;
    ASSERT_EQ(on120 ? 603 : 611, trasf);
    switch (c.edit) {
        case MotherEdit::Renumbered603BesideANewUnit2:
            modal.expect<frmInsUIU>([](frmInsUIU& f) { f.cmdSave_Click(); });
            W().EseguiLavorazione();
            newUnit(300, 2);
            W().AggiornaRigaUiu(300);
            break;
        case MotherEdit::Unit2Of603InANewVersion:
            pkgSql("UPDATE UIU SET OPERAZIONE=1, NOTE='Rifatto' WHERE PKID_UIU=121");
            break;
        case MotherEdit::Unit3CancelledBesideANewUnit3:
            select("U103");
            W().cmdRimuovi.click();
            newUnit(200, 3);
            newUnit(201, 10);  // the merger's daughter: only unit 4 keeps it pending
            break;
        case MotherEdit::Units3And4InNewVersions:
            pkgSql("UPDATE UIU SET OPERAZIONE=1, NOTE='Rifatto' WHERE PKID_UIU IN (103, 104)");
            break;
    }
    const std::string ts = saveWith(c.check, kDone);
    EXPECT_EQ(c.check == packagesave::kCompletata ? "1" : "0",
              srv("SELECT DISTINCT FLAG_LAVO FROM KEBOFRAZUI WHERE ID_TRASF=" + std::to_string(trasf)));
    if (c.edit == MotherEdit::Renumbered603BesideANewUnit2) {
        EXPECT_EQ("1|20100101000000;2|" + ts + ";4|" + ts,
                  srv("SELECT UNIMM, DATA_LAV FROM KEBOUIU WHERE PARTICELLA='00120' AND "
                      "DATA_FINE_VAL='99991231000000' ORDER BY UNIMM"));
        EXPECT_EQ(closedAt(), srv("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=121"));
        EXPECT_EQ("U120::1 U" + srv("SELECT PKID_UIU FROM KEBOUIU WHERE PARTICELLA='00120' AND UNIMM=2 AND "
                                    "DATA_LAV='" + ts + "'") + "::2 U" +
                      srv("SELECT PKID_UIU FROM KEBOUIU WHERE PARTICELLA='00120' AND UNIMM=4") + "::4",
                  listRows());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MotherCheckTest,
    testing::Values(
        MotherCase{"Renumbered603BesideANewUnit2", MotherEdit::Renumbered603BesideANewUnit2, packagesave::kCompletata},
        MotherCase{"Unit2Of603InANewVersion", MotherEdit::Unit2Of603InANewVersion,
                   std::string(packagesave::kMadri) + frmFltUIU::kMadriValide + "120 (2)"},
        MotherCase{"MergersUnit3CancelledBesideANewUnit3", MotherEdit::Unit3CancelledBesideANewUnit3,
                   std::string(packagesave::kMadri) + frmFltUIU::kMadriValide + "101 (4)"},
        MotherCase{"MergersUnits3And4InNewVersions", MotherEdit::Units3And4InNewVersions,
                   std::string(packagesave::kMadri) + frmFltUIU::kMadriValide + "101 (3), 101 (4)"}),
    [](const testing::TestParamInfo<MotherCase>& info) { return std::string(info.param.name); });

// A house number of eleven characters, as "Inserimento civico" stores it, given to unit 4: the
// unit is confirmed, the save sends the address and the reload shows it whole.
TEST_F(PackageSaveTest, ALongHouseNumberGivenToAUnitSaves) {
    serverSql("INSERT INTO KEBOCIVI (PKID_CIVI, PKID_STRA, CIVICO, UTENTE, DATA_INIZIO_VAL) VALUES (20, 1, "
              "'123/A ROSSO', 'DEMO', '20000101000000')");
    corr();
    select("U104");
    modal.expect<frmInsUIU>([this](frmInsUIU& f) {
        addAddress(f, 20, 1, "VIA ROMA", "123/A ROSSO", {"A", "1", "1"});
        f.cmdSave_Click();
        EXPECT_EQ(1, f.Salvato);
    });
    W().cmdModifica.click();
    EXPECT_EQ(0, boxes.pending());
    saveWith(kMotherLeft, packagesave::TestoCompletato(1, 0, 0));
    EXPECT_EQ("A|1|1", srv("SELECT C.SCALA, C.PIANO, C.INTERNO FROM KEBOCIVI_UIU C JOIN KEBOUIU U ON "
                           "U.PKID_UIU=C.PKID_UIU WHERE U.PARTICELLA='00101' AND U.UNIMM=4 AND "
                           "U.DATA_FINE_VAL='99991231000000' AND C.PKID_CIVI=20"));
    EXPECT_EQ("123/A ROSSO", local("SELECT CIVICO FROM CIVIUIU WHERE PKID_CIVI=20"));
}

TEST_F(PackageSaveTest, RefusalsSendNothingAndChangeNothing) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string message;
        bool sqlBox = false;
    } cases[] = {
        {"past version", [] { W().Modificabile = 0; }, "Impostare una particella corrente alla versione ufficiale!"},
        {"blocking summary", [] { W().AnomalieBloccanti = 1; }, frmFltUIU::kVerificaBox},
        {"flat held twice",
         [] {
             pkgSql("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, OPERAZIONE) VALUES (2, 101, 'B', 1, "
                 "1, 1)");
         },
         frmFltUIU::kIndirizziNonUnivoci},
        {"flat listed twice for one unit",
         [] {
             pkgSql("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, OPERAZIONE) SELECT PKID_CIVI, "
                    "PKID_UIU, SCALA, PIANO, INTERNO, 1 FROM CIVIUIU WHERE PKID_UIU=101");
         },
         frmFltUIU::kIndirizziNonUnivoci},
        {"check not run", [] { server->fault("result", "1"); }, frmFltUIU::kInterniNonControllati, true},
        {"mark in a note", [] { pkgSql("UPDATE UIU SET NOTE='x" + kThorn + "' WHERE PKID_UIU=101"); },
         SqlLiteral::kMarkRefused},
        {"mark in a document", [] { pkgSql("UPDATE IMMUIU SET DESCRIZIONE='" + kThorn + "' WHERE UNIMM=2"); },
         SqlLiteral::kMarkRefused},
        {"missing picture", [] { fs::remove(current() / "107_1.JPG"); },
         std::string(frmFltUIU::kDocumentoMancante) + "107_1.JPG\r" + frmFltUIU::kSalvataggioFallito},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        corr();
        pkgSql("UPDATE UIU SET OPERAZIONE=1 WHERE PKID_UIU=101");
        newUnit(107, 7, "107_1.JPG");
        server->resetLog();
        c.arrange();
        expectRefusedSave(c.message, c.sqlBox);
        W().Modificabile = 1;
        W().AnomalieBloccanti = 0;
        W().ImpostaEstremiCorrent(false);
    }
}

// ---- Failures: both sides stay as they were, and the next try goes through

TEST_F(PackageSaveTest, AFailedSaveLeavesBothSidesAsTheyWere) {
    corr();
    pkgSql("UPDATE UIU SET OPERAZIONE=1 WHERE PKID_UIU=101");
    W().AggiornaRigaUiu(101);
    std::uint8_t skip = 1;
    W().RimuoviUiu(104, skip);
    newUnit(107, 7, "107_1.JPG");
    const std::string before = packageState(), server0 = serverState();
    struct Case {
        const char* what;
        std::function<void()> arrange, undo;
        bool sqlBox = true;
    } cases[] = {
        {"a statement of the batch", [] { server->fault("statement", "5"); }, [] {}},
        {"the sequence read", [] { serverSql("ALTER TABLE DUAL RENAME TO DUAL_HIDDEN"); },
         [] { serverSql("ALTER TABLE DUAL_HIDDEN RENAME TO DUAL"); }},
        {"an empty sequence reply",
         [] { serverSql("ALTER TABLE DUAL RENAME TO DUAL_HIDDEN; CREATE TABLE DUAL (DUMMY TEXT)"); },
         [] { serverSql("DROP TABLE DUAL; ALTER TABLE DUAL_HIDDEN RENAME TO DUAL"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        if (c.sqlBox) boxes.expectMessage("re:.", prompt::OK, "SQL");
        boxes.expectMessage(frmFltUIU::kSalvataggioFallito);
        W().cmdSave_Click();
        c.undo();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ(before, packageState());
        EXPECT_EQ(server0, serverState());
        EXPECT_TRUE(fs::exists(current() / "107_1.JPG"));
        EXPECT_EQ("Mod", W().ListaUIU.item("U101").subItem("OP")) << "not reloaded";
        EXPECT_TRUE(requestsWith("aggiorna_terreni").empty());
    }
    // The next try takes a new sequence value: the failed one is a gap.
    const std::string taken = srv("SELECT VALUE FROM STANDIN_SEQUENCES WHERE NAME='KEBOUIU_IMM_SEQ'");
    boxes.expectMessage(kMotherLeft);
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    const std::string name = std::to_string(std::stoi(taken) + 1) + "_7_1.JPG";
    EXPECT_TRUE(fs::exists(server->filesDir() / name)) << name;
    EXPECT_EQ(name, srv("SELECT NOMEFILE FROM KEBOUIU_IMM ORDER BY rowid DESC LIMIT 1"));
}

TEST_F(PackageSaveTest, AMoveThatFailsAfterTheSaveIsReportedAndTheFileStillReachesTheServer) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    corr();
    newUnit(107, 7, "107_1.JPG");
    // upload/ cannot take the file: a plain file stands where the folder should be.
    fs::remove_all(upload());
    std::ofstream(upload()) << "not a folder";
    boxes.expectMessage(kMotherLeft);
    boxes.expectMessage(std::string(frmFltUIU::kDocumentoNonSpostato) + "107_1.JPG (580_7_1.JPG)");
    boxes.expectMessage(kDone);
    W().cmdSave_Click();
    fs::remove(upload());
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ("580_7_1.JPG", srv("SELECT NOMEFILE FROM KEBOUIU_IMM WHERE NOMEFILE LIKE '580%'"));
    EXPECT_EQ("jpeg 107_1.JPG", testing_support::readFile(server->filesDir() / "580_7_1.JPG")) << "sent from current/";
    EXPECT_TRUE(fs::is_empty(current()));
    EXPECT_EQ(0, W().ListaUIU.find("U107") ? 1 : 0) << "the reload shows the server's keys";
}

// ---- The transformation check

TEST(PackageSaveCheckTest, OnlyANumericReplyOfZeroIsCompletion) {
    struct Case {
        std::vector<std::string> lines;
        bool done;
        const char* text;
    } cases[] = {
        {{"0"}, true, packagesave::kCompletata},
        {{"1"}, false, packagesave::kMadri},
        {{"2"}, false, packagesave::kFiglie},
        {{"-1"}, false, packagesave::kErroreSql},
        {{"3"}, false, packagesave::kErroreServer},
        {{}, false, packagesave::kErroreServer},
        {{"0", "0"}, true, packagesave::kCompletata},
        {{"OK"}, false, packagesave::kErroreServer},
        {{"<html>", "<body>Errore</body>", "</html>"}, false, packagesave::kErroreServer},
        {{"0 righe"}, false, packagesave::kErroreServer},
        {{"00000000000"}, false, packagesave::kErroreServer},
    };
    mdbUtil::InitFileSystem();  // the context object's, which this test does not make
    const fs::path file = fs::temp_directory_path() / ("check-" + std::to_string(::getpid()) + ".txt");
    for (const Case& c : cases) {
        std::ofstream out(file, std::ios::trunc);
        for (const std::string& l : c.lines) out << l << "\r\n";
        out.close();
        std::int32_t largest = 0;
        std::string last;
        std::vector<std::string> lines;
        const std::int32_t n = ModFileSystem::CountLinesAndMax(file.string(), largest);
        ModFileSystem::ReadLastLine(file.string(), last);
        lines.resize(ModFileSystem::ReadAllLines(file.string(), lines));
        const packagesave::Esito e = packagesave::EsitoControllo(n, largest, last, lines);
        EXPECT_EQ(c.done, e.completata) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(c.text, e.testo) << (c.lines.empty() ? "" : c.lines[0]);
    }
    fs::remove(file);
}

TEST_F(PackageSaveTest, TheCheckAsksTheServerAndShowsFailuresOnlyWhenAsked) {
    // 900 is complete: its mother is gone and its daughter exists.
    serverSql("INSERT INTO KEBOFRAZUI (COD_NAZIONALE, FOGLIO, ID_TRASF, PART_MADRE, SUB_MADRE, UNIMM_MADRE, "
              "PART_FIGLIA, SUB_FIGLIA, UNIMM_FIGLIA, FLAG_TIPO_TRASF, FLAG_LAVO) VALUES ('L682', 12, 900, '00101', "
              "' ', '77', '00101', ' ', '2', '0', '0'), ('L682', 12, 901, '00101', ' ', '77', '00101', ' ', '78', "
              "'0', '0')");
    struct Case {
        std::int32_t id;
        const char* fault;
        std::string shown;  // with Msg 1; with Msg 0 only completion shows
    } cases[] = {
        {601, "", kMotherLeft},  // named also with no package loaded
        {901, "", std::string(packagesave::kFiglie) + frmFltUIU::kFiglieMancanti + "101 (78)"},
        {999, "", packagesave::kErroreSql},
        {900, "", packagesave::kCompletata},
        {900, "garbage", packagesave::kErroreServer},
        {900, "status", packagesave::kCollegamento},
    };
    for (std::uint8_t msg : {1, 0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.id) + c.fault + " Msg " + std::to_string(msg));
            if (*c.fault) server->fault(c.fault, std::string(c.fault) == "status" ? "500" : "");
            W().IdTrasfCorrente = c.id;
            if (msg == 1 || c.shown == packagesave::kCompletata) boxes.expectMessage(c.shown);
            W().CheckIfFinished(msg);
            EXPECT_EQ(0, boxes.pending());
            EXPECT_EQ(c.shown == packagesave::kCompletata ? prompt::Icon::Information : prompt::Icon::Exclamation,
                      boxes.messages.empty() ? prompt::Icon::Exclamation : boxes.messages.back().icon);
            boxes.messages.clear();
        }
    }
    server->resetLog();
    W().IdTrasfCorrente = 0;
    W().CheckIfFinished(1);
    EXPECT_TRUE(requestsWith("testfrazui").empty());
}

// ---- The statements' texts

TEST(PackageSaveTextTest, ValuesStayInsideTheirLiterals) {
    packagesave::Valori v;
    EstremiCatastali p{.Livello = 4, .COD_NAZIONALE = "L682", .FOGLIO = 12, .PARTICELLA = "00101", .SUB = ""};
    const packagesave::Chiave k = packagesave::Chiave::Di(p, v);
    const std::string d = packagesave::DataSql("20240102030405");
    packagesave::Unita u{core::Variant(3), core::Variant("A02"), core::Variant(" "), core::Variant(6.5),
                         core::Variant(100.5), core::Variant::null(), core::Variant::null(), core::Variant("01"),
                         core::Variant(655.2), core::Variant("it's; done")};
    EXPECT_EQ("INSERT INTO KEBOUIU (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,UNIMM,DATA_LAV,CATEGORIA,CLASSE,CONSISTENZA,"
              "SUP_CAT,MILLESIMI_TERRENO,ZONA,MICROZONA,RENDITA,NOTE,UTENTE) VALUES ('L682',12,'00101',' ',3,"
              "TO_DATE('20240102030405','YYYYMMDDHH24MISS'),'A02',NULL,6.5,100.5,NULL,NULL,'01',655.2,'it''s" +
                  kThorn + " done','DEMO')",
              packagesave::InserisciUiu(k, u, d, v.letterale("DEMO"), v));
    EXPECT_EQ("BEGIN aggiorna_terreni('L682',12,'00101',' ',TO_DATE('20240102030405','YYYYMMDDHH24MISS'),'DEMO')" +
                  kThorn + " END" + kThorn,
              packagesave::AggiornaTerreni(k, d, "'DEMO'"));
    EXPECT_EQ("INSERT INTO KEBOPLAV (COD_NAZIONALE,FOGLIO,PARTICELLA,SUB,DATA_LAV_T_GIS,UTENTE,DATA_LAV,ID_LAV,"
              "PROG_LAV,MOTI_RICH,NOTE,UNIMM) VALUES ('L682',12,'00101',' ',D,'DEMO',D,7,3,0,'',5)",
              packagesave::InserisciPlav(k, "D", "D", "'DEMO'", 7, 3, 5));
    EXPECT_FALSE(v.rifiutato());
    v.testo(core::Variant("x" + kThorn));
    EXPECT_TRUE(v.rifiutato());
    EXPECT_EQ("580_3_1.JPG", packagesave::NomeDocumento(580, 3, 1));
}

// ---- The whole road: stack, "corr", the editor, the save

TEST_F(PackageSaveTest, TheRoadFromTheStackThroughTheEditorToTheServer) {
    serverSql("UPDATE STANDIN_SEQUENCES SET VALUE=579 WHERE NAME='KEBOUIU_IMM_SEQ'");
    std::string code = "L682", parcel = "00101", sub = " ";
    std::uint8_t chosen = 1;
    std::int32_t sheet = 12;
    ParcelStack().AggiungiParticella(code, sheet, parcel, sub, chosen);
    ParcelStack().Toolbar1.button("corr").click();
    ASSERT_EQ(6, W().ListaUIU.count());
    std::ofstream(dir.path() / "foto.jpg") << "a picture";
    CommonDialog::SetChooser([&](const CommonDialog::Request&) { return (dir.path() / "foto.jpg").string(); });

    // Change unit 2: a new class and a note.
    select("U101");
    modal.expect<frmInsUIU>([](frmInsUIU& f) {
        f.txtClasse.setText("3");
        f.txtNote.setText("Rifatto; 'nuovo'");
        f.cmdSave_Click();
    });
    W().cmdModifica.click();
    // Add unit 7 with an address on PIAZZA MONTE GRAPPA 1 and a picture.
    modal.expect<frmInsUIU>([this](frmInsUIU& f) {
        f.txtClasse.setText("1");
        f.cmbCategoria.setListIndex(1);
        f.txtMillesimi.setText("40");
        addAddress(f, 3, 2, "PIAZZA MONTE GRAPPA", "1", {"D", "2", "8"});
        modal.expect<frmInput>([](frmInput& in) {
            in.txtInserito.setText("Ingresso");
            in.cmdOk.click();
        });
        f.cmdAddFoto_Click();
        f.cmdSave_Click();
    });
    W().cmdAggiungi.click();
    // Cancel unit 4.
    select("U104");
    W().cmdRimuovi.click();
    // Run the pending frazionamento of unit 3 into 8 and 9 from the transformation's menu.
    forms::PopupMenu::SetRunner([](const forms::PopupMenu& m, const QPoint&) {
        EXPECT_EQ("MNU_LAVORAZIONE", m.name());
        return 0;  // "Esegui"
    });
    W().lblOperazione_Click();
    forms::PopupMenu::SetRunner({});
    EXPECT_EQ("U1::1 U101:Mod:2 U103:Can:3 U104:Can:4 U105::5 U106::6 U107:Ins:7 U108:Ins:8 U109:Ins:9", listRows());
    // Both daughters took the mother's flat: unit 9 moves to a flat of its own.
    select("U109");
    modal.expect<frmInsUIU>([this](frmInsUIU& f) {
        f.lstCivici.item(1).setSelected(true);
        f.cmdRemCivi_Click();
        addAddress(f, 2, 1, "VIA ROMA", "12", {"A", "3", "9"});
        f.cmdSave_Click();
    });
    W().cmdModifica.click();

    // With the mother closed and both daughters made, the check reports the frazionamento complete.
    boxes.expectMessage(packagesave::kCompletata);
    boxes.expectMessage(kDone);
    W().cmdSave.click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(0u, modal.pending());

    const std::string ts = saveTime();
    const std::string closed = closedAt();
    EXPECT_EQ(closed, srv("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=104"));
    EXPECT_EQ(closed, srv("SELECT DATA_FINE_VAL FROM KEBOCIVI_UIU WHERE PKID_UIU=104"));
    EXPECT_NE("99991231000000", srv("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=101"));
    EXPECT_EQ("2|3|RIFATTO; 'NUOVO';7|1|NULL;8|2|Ampliamento 2018;9|2|Ampliamento 2018",
              srv("SELECT UNIMM, CLASSE, NOTE FROM KEBOUIU WHERE DATA_LAV='" + ts + "' ORDER BY UNIMM"));
    EXPECT_EQ(closed, srv("SELECT DATA_FINE_VAL FROM KEBOUIU WHERE PKID_UIU=103"));
    EXPECT_EQ("1", srv("SELECT FLAG_LAVO FROM KEBOFRAZUI WHERE ID_TRASF=601 GROUP BY FLAG_LAVO"));
    EXPECT_EQ("2|A|3|9", srv("SELECT C.PKID_CIVI, C.SCALA, C.PIANO, C.INTERNO FROM KEBOCIVI_UIU C JOIN KEBOUIU U ON "
                             "U.PKID_UIU=C.PKID_UIU WHERE U.UNIMM=9 AND U.DATA_LAV='" + ts + "'"));
    EXPECT_EQ("3|D|2|8", srv("SELECT C.PKID_CIVI, C.SCALA, C.PIANO, C.INTERNO FROM KEBOCIVI_UIU C JOIN KEBOUIU U ON "
                             "U.PKID_UIU=C.PKID_UIU WHERE U.UNIMM=7 AND U.DATA_LAV='" + ts + "'"));
    EXPECT_EQ("1|580_7_1.JPG|Ingresso", srv("SELECT I.PROG_IMM, I.NOMEFILE, I.DESCRIZIONE FROM KEBOUIU_IMM I JOIN "
                                            "KEBOUIU U ON U.PKID_UIU=I.PKID_UIU WHERE U.UNIMM=7"));
    EXPECT_EQ("3|3;4|4;5|7;6|8;7|9;8|2", srv("SELECT PROG_LAV, UNIMM FROM KEBOPLAV WHERE PARTICELLA='00101' AND DATA_LAV='" + ts +
                                 "' ORDER BY PROG_LAV"));
    EXPECT_EQ("a picture", testing_support::readFile(server->filesDir() / "580_7_1.JPG"));
    // The reload shows the new state.
    EXPECT_EQ(7, W().ListaUIU.count());
    EXPECT_EQ("2|3;5|2;6|2;7|1;8|2;9|2", local("SELECT UNIMM, CLASSE FROM UIU WHERE UNIMM > 1 ORDER BY UNIMM"));
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU WHERE UNIMM IN (3, 4) OR OPERAZIONE IS NOT NULL"));
    EXPECT_EQ("NESSUNA LAVORAZIONE", W().lblOperazione.caption()) << "the completed frazionamento is no longer pending";
    CommonDialog::SetChooser({});
}

}  // namespace
