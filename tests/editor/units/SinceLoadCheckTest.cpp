// The check before a send against a stand-in of its own per test: another clerk's new unit under
// a number the package inserts stops the save and names that clerk; a change of parcel saved
// parcel by parcel is the clerk's own work on both sides; the check's entry point tells the
// clerk's own batches from another workstation's by server keys, never by the user name.
#include "editor/units/PackageSave.h"
#include "editor/units/SinceLoadCheck.h"
#include "foundation/text/SqlLiteral.h"
#include "tests/editor/units/WorkspaceFixture.h"

namespace {

class SinceLoadCheckTest : public WorkspaceFixture {
protected:
    static inline const std::string kDone = std::string("re:^") + packagesave::kSalvataggioCompletato;
    static inline const std::string kOffer =
        "\\.\rCaricare di nuovo la particella\\? Le modifiche non salvate andranno perse\\.$";
    void SetUp() override {
        server = std::make_unique<testing_support::StandinProcess>();
        // The demo's flat held by a unit of another parcel too (VIA ROMA 12, B 1 1) would stop every save.
        serverSql("UPDATE KEBOCIVI_UIU SET INTERNO=2 WHERE PKID_UIU=110");
        WorkspaceFixture::SetUp();
    }
    static std::string srv(const std::string& sql) { return SqliteRows(server->dbPath(), sql); }
    // A unit of sheet 12 written on the server by `user` outside the workspace.
    static void serverUnit(int pk, const std::string& part, int unimm, const std::string& category,
                           const std::string& user) {
        serverSql("INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, "
                  "DATA_LAV, CATEGORIA, CLASSE, MILLESIMI_TERRENO, UTENTE) VALUES (" + std::to_string(pk) +
                  ", 'L682', 12, " + SqlLiteral::Quote(part) + ", ' ', " + std::to_string(unimm) +
                  ", '20200101000000', '20200101000000', " + SqlLiteral::Quote(category) + ", '1', 100, " +
                  SqlLiteral::Quote(user) + ")");
    }
    // The open rows of a parcel's number: "user|category" each.
    static std::string openRows(const std::string& part, int unimm) {
        return srv("SELECT UTENTE || '|' || CATEGORIA FROM KEBOUIU WHERE FOGLIO=12 AND PARTICELLA='" + part +
                   "' AND UNIMM=" + std::to_string(unimm) + " AND DATA_FINE_VAL='" + kOpen + "' ORDER BY PKID_UIU");
    }
};

// After DEMO's load of parcel 101, another clerk adds unit 8 "A02" (ROSSI, or DEMO at another
// workstation: the name does not make it this clerk's); DEMO's own new unit 8 "C06" would close
// it. The save stops naming that clerk, sends nothing and keeps DEMO's unit; the other unit
// stands. Yes loads the parcel again, with the other clerk's unit in it.
TEST_F(SinceLoadCheckTest, ANewUnitOfANumberAnotherClerkAddedSinceTheLoadStopsTheSave) {
    for (const char* other : {"ROSSI", "DEMO"}) {
        SCOPED_TRACE(other);
        corr();
        serverUnit(std::string(other) == "ROSSI" ? 950 : 951, "00101", 8, "A02", other);
        W().DbUiu.execute("INSERT INTO UIU (PKID_UIU, UNIMM, CATEGORIA, CLASSE, MILLESIMI_TERRENO, OPERAZIONE) VALUES "
                          "(107, 8, 'C06', '1', 0, 2)");
        server->resetLog();
        boxes.expectMessage(std::string("re:^Salvataggio non eseguito: dopo il caricamento della particella, sul server "
                                        "l'unit\xC3\xA0 8 \xC3\xA8 stata inserita da ") + other + kOffer);
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_TRUE(requestsWith("function=execute").empty()) << "nothing sent";
        EXPECT_EQ("C06|2", local("SELECT CATEGORIA, OPERAZIONE FROM UIU WHERE PKID_UIU=107")) << "DEMO's unit kept";
        EXPECT_EQ(std::string(other) + "|A02", openRows("00101", 8));
        boxes.expectMessage("re:inserita da " + std::string(other), prompt::Yes);
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ("A02|NULL", local("SELECT CATEGORIA, OPERAZIONE FROM UIU WHERE UNIMM=8")) << "loaded again";
        serverSql("DELETE FROM KEBOUIU WHERE UNIMM=8");
    }
}

// Unit 1 of parcel 121 moves to parcel 122 as unit 3, saved parcel by parcel, the giving side
// first: the receiving side's unit carries the key of the row the clerk's own save closed, which
// stops nothing. Both saves go through and the transformation ends complete.
TEST_F(SinceLoadCheckTest, AChangeOfParcelSavedParcelByParcelIsTheClerksOwnWork) {
    // The demo's transformation 604: unit 1 of parcel 121 (server key 122) to parcel 122 as unit 3.
    // Each side: loaded, run, the package's unit as the run left it, then saved with the check's box.
    auto side = [&](const std::string& part, const std::string& unit, const std::string& row, const std::string& check) {
        SCOPED_TRACE(part);
        corr(part);
        ASSERT_EQ(604, W().IdTrasfCorrente);
        W().EseguiLavorazione();
        ASSERT_EQ(row, local("SELECT UNIMM, OPERAZIONE, PKID_SERVER FROM UIU WHERE " + unit));
        boxes.expectMessage(check);
        boxes.expectMessage(kDone);
        W().cmdSave_Click();
        EXPECT_EQ(0, boxes.pending());
    };
    side("00121", "PKID_UIU=122", "1|4|NULL", std::string(packagesave::kFiglie) + frmFltUIU::kFiglieMancanti + "122 (3)");
    EXPECT_EQ("", openRows("00121", 1)) << "the giving side saved";
    // A unit 3 the daughter parcel holds by then gives way: cancelled in the package, closed by the save.
    serverUnit(935, "00122", 3, "C06", "ROSSI");
    side("00122", "UNIMM=3 AND OPERAZIONE=2", "3|2|122", packagesave::kCompletata);
    EXPECT_EQ("DEMO", srv("SELECT UTENTE_FINE FROM KEBOUIU WHERE PKID_UIU=935"));
    EXPECT_EQ("", openRows("00121", 1));
    EXPECT_EQ("DEMO|A02", openRows("00122", 3));
    EXPECT_EQ("123", srv("SELECT PKID_UIU FROM KEBOUIU WHERE PARTICELLA='00122' AND UNIMM=1 AND DATA_FINE_VAL='" +
                         kOpen + "'")) << "the parcel's own unit stands";
    EXPECT_EQ("1", srv("SELECT FLAG_LAVO FROM KEBOFRAZUI WHERE ID_TRASF=604"));
}

// The receiving side fetched unit 1 of parcel 121 while open, as its unit 3; another clerk
// changes that row before the save. The box names the unit by its own parcel: parcel 122 has a
// unit 1 of its own that nobody touched.
TEST_F(SinceLoadCheckTest, AFetchedUnitAnotherClerkChangedIsNamedWithItsParcel) {
    corr("00122");
    ASSERT_EQ(604, W().IdTrasfCorrente);
    W().EseguiLavorazione();
    ASSERT_EQ("3|2|122", local("SELECT UNIMM, OPERAZIONE, PKID_SERVER FROM UIU WHERE UNIMM=3 AND OPERAZIONE=2"));
    serverUnit(945, "00121", 1, "A03", "ROSSI");  // closes 121/1 as ROSSI's new version
    server->resetLog();
    boxes.expectMessage("re:^Salvataggio non eseguito: dopo il caricamento della particella, sul server "
                        "l'unit\xC3\xA0 1 della particella 121 \xC3\xA8 stata modificata da ROSSI" + kOffer);
    W().cmdSave_Click();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_TRUE(requestsWith("function=execute").empty()) << "nothing sent";
}

// The entry point on its own: a row read open that is closed now, and an open row of a number
// sent that the load did not read, are another clerk's unless their keys are among the clerk's
// own batches', whatever user the server names on them.
TEST_F(SinceLoadCheckTest, TheClerksOwnBatchesAreKnownByTheirKeys) {
    serverUnit(940, "00130", 1, "A02", "DEMO");
    serverUnit(942, "00130", 2, "A02", "DEMO");
    SinceLoadCheck::Richiesta r;
    r.utente = "DEMO";
    r.particella = {.Livello = 4, .COD_NAZIONALE = "L682", .FOGLIO = 12, .PARTICELLA = "00130", .SUB = " "};
    r.chiaviCaricate = {940, 942};
    r.numeriInviati = {1, 2};
    using C = std::vector<SinceLoadCheck::Cambio>;
    EXPECT_EQ(C{}, SinceLoadCheck::Verifica(r));
    // Unit 1 closed and written anew by DEMO, one batch; unit 2 closed by data that kept no user.
    serverSql("UPDATE KEBOUIU SET DATA_FINE_VAL='20240101000000', UTENTE_FINE='DEMO' WHERE PKID_UIU=940");
    serverUnit(941, "00130", 1, "A03", "DEMO");
    serverSql("UPDATE KEBOUIU SET DATA_FINE_VAL='20240101000000' WHERE PKID_UIU=942");
    EXPECT_EQ((C{{1, "DEMO", false, ""}, {2, "", false, ""}}), SinceLoadCheck::Verifica(r)) << "another workstation's";
    r.chiaviProprie = {940};
    EXPECT_EQ((C{{1, "DEMO", true, ""}, {2, "", false, ""}}), SinceLoadCheck::Verifica(r)) << "the new row is still not his";
    r.chiaviProprie = {940, 941, 942};
    EXPECT_EQ(C{}, SinceLoadCheck::Verifica(r));
    // A row of his batch that another clerk closed since is that clerk's change.
    serverSql("UPDATE KEBOUIU SET UTENTE_FINE='ROSSI' WHERE PKID_UIU=942");
    EXPECT_EQ((C{{2, "ROSSI", false, ""}}), SinceLoadCheck::Verifica(r));
    // A read that fails gives no answer, after the remote layer's box.
    server->fault("error", "ORA-00942: table or view does not exist");
    boxes.expectMessage("re:ORA-00942", prompt::OK, "SQL");
    EXPECT_EQ(std::nullopt, SinceLoadCheck::Verifica(r));
    EXPECT_EQ(0, boxes.pending());
}

TEST(SinceLoadCheckTextTest, NamesEachUnitAndWhoChangedIt) {
    using C = std::vector<SinceLoadCheck::Cambio>;
    EXPECT_EQ("", SinceLoadCheck::Testo({}));
    EXPECT_EQ("l'unit\xC3\xA0 1 \xC3\xA8 stata modificata da ROSSI", SinceLoadCheck::Testo(C{{1, "ROSSI", false, ""}}));
    EXPECT_EQ("l'unit\xC3\xA0 8 \xC3\xA8 stata inserita da ROSSI", SinceLoadCheck::Testo(C{{8, "ROSSI", true, ""}}));
    EXPECT_EQ("l'unit\xC3\xA0 2 \xC3\xA8 stata modificata", SinceLoadCheck::Testo(C{{2, "", false, ""}}));
    EXPECT_EQ("sono state modificate le unit\xC3\xA0 1 (ROSSI), 2 (utente non indicato), 8 (inserita da VERDI)",
              SinceLoadCheck::Testo(C{{1, "ROSSI", false, ""}, {2, "", false, ""}, {8, "VERDI", true, ""}}));
    EXPECT_EQ("sono state modificate le unit\xC3\xA0 1 della particella 121 (ROSSI), 1 (VERDI)",
              SinceLoadCheck::Testo(C{{1, "ROSSI", false, "121"}, {1, "VERDI", false, ""}}));
}

}  // namespace
