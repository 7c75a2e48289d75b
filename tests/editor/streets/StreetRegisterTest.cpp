#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "editor/streets/frmInsCivico.h"
#include "editor/streets/frmInsStrada.h"
#include "editor/streets/frmModiStrada.h"
#include "foundation/forms/SessionLogin.h"
#include "foundation/forms/frmTrova.h"
#include "foundation/server/SessionRenewal.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/remote/SqlClient.h"
#include "tests/editor/streets/StreetsFixture.h"
#include "tests/platform/remote/LoopbackPeers.h"
#include "tests/support/WaitUntil.h"

namespace {

const std::string kOpen = "99991231000000";

TEST_F(StreetsTest, SearchFiltersSortsAndHandsTheStreetBack) {
    ParticellaCorrente.COD_NAZIONALE = "L682";
    search->SelezionaStrada = 1;
    search->show();  // a show takes the current parcel's municipality
    EXPECT_EQ(search->txtComu.text(), "L682 - VARESE");
    EXPECT_EQ(search->DataControllo, kOpen);
    const std::tuple<std::string, int, std::string, std::vector<std::string>> cases[] = {
        {"", -1, "", {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"}},
        {"mulini", -1, "", {"S5"}},  // only the open row of the renamed street
        {"", 4, "", {"S3"}},         // SC
        // the empty entry, after a type: no type, every street again
        {"", 0, "", {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S9"}},
        {"", -1, "12", {"S9"}},
        {"", -1, "012", {}},         // compared as typed
    };
    for (const auto& [name, type, number, keys] : cases) {
        SCOPED_TRACE(name + "/" + number);
        search->txtDesc.setText(name);
        search->CmbTipoStr.setListIndex(type);
        search->txtNumero.setText(number);
        search->steps.HighlightStep(0);
        search->cmdFind.click();
        EXPECT_EQ(search->steps.highlighted(), 2);
        std::vector<std::string> got;
        for (int i = 1; i <= search->ListaStrade.count(); ++i) got.push_back(search->ListaStrade.item(i).key());
        EXPECT_EQ(got, keys);
    }
    // A name with a comma stays whole; a header click sorts this and the next search by name.
    search->txtDesc.setText("");
    search->txtNumero.setText("");
    search->cmdFind.click();
    EXPECT_EQ(search->ListaStrade.item("S6").subItem("DD"), "VERDI, ANGOLO MANZONI");
    EXPECT_EQ(search->ListaStrade.item("S6").subItem("NN"), "6");
    search->ListaStrade.ColumnClick(3);
    search->cmdFind.click();
    EXPECT_EQ(search->ListaStrade.item(1).subItem("DD"), "A8");
    EXPECT_EQ(search->ListaStrade.item(2).subItem("DD"), "CAMPO MILITARE");

    search->ListaStrade.doubleClick(search->ListaStrade.find("S7"));
    EXPECT_FALSE(search->visible());
    EXPECT_EQ(search->Selezionata, 7);
    EXPECT_EQ(search->Descrizione, "PIAZZA SANT'AMBROGIO");
    EXPECT_EQ(search->ComuneStrada, "L682");
    EXPECT_EQ(search->TipoStrada, "PR");
    EXPECT_EQ(search->NumeroStrada, "7");

    search->show();
    search->SelezionaStrada = 0;
    search->ListaStrade.doubleClick(&search->ListaStrade.item(1));  // consult mode: nothing
    EXPECT_TRUE(search->visible());
    EXPECT_EQ(search->Selezionata, 7);
    EXPECT_FALSE(search->userClose());
    EXPECT_EQ(search->Selezionata, 0);
    EXPECT_TRUE(search->loaded());
}

TEST_F(StreetsTest, FinderCancelledKeepsTheMunicipalityAndConfirmedWithoutOneEmptiesIt) {
    ParticellaCorrente.COD_NAZIONALE = "L682";
    search->show();
    pickMunicipality("C933");
    search->cmdComu.click();
    EXPECT_EQ(search->txtComu.tag(), "C933");
    // Esc (Annulla) and the close box change nothing.
    modal.expect<frmTrova>([](frmTrova& t) { t.pressEscape(); });
    search->cmdComu.click();
    modal.expect<frmTrova>([](frmTrova& t) { t.userClose(); });
    search->cmdComu.click();
    EXPECT_EQ(search->txtComu.tag(), "C933");
    EXPECT_EQ(search->txtComu.text(), "C933 - COMO");
    // A partial province and Enter name no municipality: none is left, and the search asks for one.
    search->cmdFind.click();
    ASSERT_GT(search->ListaStrade.count(), 0);
    modal.expect<frmTrova>([](frmTrova& t) { t.Prov.type("VAR\r"); });
    search->cmdComu.click();
    EXPECT_EQ(search->txtComu.tag(), "");
    EXPECT_EQ(search->txtComu.text(), "");
    EXPECT_EQ(search->ListaStrade.count(), 0);
    EXPECT_EQ(search->steps.highlighted(), 0);
    boxes.expectMessage("Selezionare il comune!");
    search->cmdFind.click();
    EXPECT_EQ(boxes.pending(), 0u);
    pickMunicipality("C933");
    search->cmdComu.click();
    search->hide();
    search->show();  // a new show applies the default again
    EXPECT_EQ(search->txtComu.tag(), "L682");
    search->hide();
    ParticellaCorrente.COD_NAZIONALE.clear();
    search->txtComu.setTag("");
    search->txtComu.setText("");
    search->show();
    boxes.expectMessage("Selezionare il comune!");
    search->cmdFind.click();
    EXPECT_EQ(search->ListaStrade.count(), 0);
}

TEST_F(StreetsTest, InsertChecksInOrderAndTheServerFillsKeyAndNumber) {
    frmInsStrada f;
    f.show();
    EXPECT_EQ(f.CmbTipoStr.text(), "SS - Strade Statali");
    EXPECT_EQ(f.chkGenAuto.value(), 1);
    const std::string before = one("SELECT COUNT(*) FROM KEBODSTR");
    // Each check in its order, and bad input refused before sending.
    boxes.expectMessage("Selezionare il comune!");
    f.cmdInserisciStrada.click();
    EXPECT_TRUE(f.cmdComu.hasFocus());
    pickMunicipality("C933");
    f.cmdComu.click();
    EXPECT_EQ(f.txtComu.text(), "C933 - COMO");
    boxes.expectMessage("Inserire il prefisso!");
    f.cmdInserisciStrada.click();
    EXPECT_TRUE(f.txtPref.hasFocus());
    f.txtPref.type("via");
    EXPECT_EQ(f.txtPref.text(), "VIA");
    boxes.expectMessage("Inserire la denominazione!");
    f.cmdInserisciStrada.click();
    EXPECT_TRUE(f.txtDesc.hasFocus());
    f.txtDesc.type("dei tigli \xC3\x9E 2");
    boxes.expectMessage("Il carattere \xC3\x9E non \xC3\xA8 ammesso.");
    f.cmdInserisciStrada.click();
    EXPECT_EQ(one("SELECT COUNT(*) FROM KEBODSTR"), before);
    // The name takes what the units' addresses keep of it, and says so at the limit.
    f.txtDesc.setText("");
    boxes.expectMessage("La denominazione della strada pu\xC3\xB2 avere al massimo 70 caratteri.");
    f.txtDesc.type(std::string(71, 'x'));
    EXPECT_EQ(f.txtDesc.text().size(), 70u);
    EXPECT_EQ(boxes.pending(), 0u);
    f.txtDesc.setText("");
    f.txtDesc.type("dell'olmo; città");
    f.txtNumero.type("   ");
    f.cmdInserisciStrada.click();
    EXPECT_EQ(f.steps.highlighted(), 4);
    EXPECT_EQ(f.chkGenAuto.value(), 1);
    EXPECT_EQ(one("SELECT PKID_STRA || '|' || NUMERO || '|' || TIPO || '|' || UTENTE || '|' || DATA_FINE_VAL FROM "
                  "KEBODSTR WHERE NOME='DELL''OLMO; CITTÀ'"),
              "13|4|SS|DEMO|" + kOpen);
    f.txtNumero.type("77");
    EXPECT_EQ(f.chkGenAuto.value(), 0);
    f.cmdInserisciStrada.click();  // the same data again: one more street
    EXPECT_EQ(one("SELECT COUNT(*) FROM KEBODSTR WHERE NOME='DELL''OLMO; CITTÀ' AND NUMERO='77'"), "1");
    EXPECT_EQ(f.txtDesc.text(), "DELL'OLMO; CITTÀ");

    server->fault("error", "ORA-00001");
    boxes.acceptAll();
    f.cmdInserisciStrada.click();
    ASSERT_GE(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages.back().text, "Riprovare l'inserimento.");
    EXPECT_EQ(boxes.messages.back().title, "Inserimento fallito!");
    EXPECT_EQ(boxes.messages[boxes.messages.size() - 2].title, "SQL");
    f.unload();
}

TEST_F(StreetsTest, LongPrefixesNamesAndNumbersAreStoredWholeWithoutTheirBlanks) {
    frmInsStrada f;
    f.show();
    pickMunicipality("C933");
    f.cmdComu.click();
    // A finder confirmed without a municipality leaves none, and the save asks for one.
    modal.expect<frmTrova>([](frmTrova& t) { t.Prov.type("VAR\r"); });
    f.cmdComu.click();
    EXPECT_EQ(f.txtComu.tag(), "");
    EXPECT_EQ(f.txtComu.text(), "");
    boxes.expectMessage("Selezionare il comune!");
    f.cmdInserisciStrada.click();
    pickMunicipality("C933");
    f.cmdComu.click();
    f.txtPref.type("circonvallazione");
    f.txtDesc.type("   ");
    boxes.expectMessage("Inserire la denominazione!");  // blanks alone are no name
    f.cmdInserisciStrada.click();
    f.txtDesc.type(" dei tigli ");
    f.txtNumero.type(" 12345678901234 ");
    f.cmdInserisciStrada.click();
    EXPECT_EQ(f.steps.highlighted(), 4);
    EXPECT_EQ(one("SELECT PREFISSO || '|' || NOME || '|' || NUMERO FROM KEBODSTR WHERE COD_NAZIONALE='C933' AND "
                  "NOME LIKE '%TIGLI%'"),
              "CIRCONVALLAZIONE|DEI TIGLI|12345678901234");
    f.unload();

    frmModiStrada m(*search);
    m.show();
    pickStreet("L682", "GARIBALDI");
    m.cmdStrada.click();
    std::string name;
    for (int i = 0; i < 7; ++i) name += "NOMELUNGO" + std::to_string(i);  // 70 characters, the most
    boxes.expectMessage("La denominazione della strada pu\xC3\xB2 avere al massimo 70 caratteri.");
    m.txtNewStrada.type(name + "X");
    EXPECT_EQ(boxes.pending(), 0u);
    m.txtPrefisso.type("lungotevere");
    ASSERT_GT(search->ListaStrade.count(), 0);
    m.cmdAggDati.click();
    EXPECT_EQ(m.steps.highlighted(), 3);
    EXPECT_EQ(search->ListaStrade.count(), 0) << "the picker lists no old name";
    EXPECT_EQ(one("SELECT PREFISSO || '|' || NOME FROM KEBODSTR WHERE PKID_STRA=3 AND DATA_FINE_VAL='" + kOpen + "'"),
              "LUNGOTEVERE|" + name);
    m.unload();
}

// A prefix and a unique number of 256 characters, pasted into the insert dialog: the street is
// stored whole, and the search of its comune lists it whole and hands it back.
TEST_F(StreetsTest, AStreetWithALongPrefixAndNumberIsListedAndPicked) {
    const std::string prefix(256, 'P'), number(256, '7');
    frmInsStrada f;
    f.show();
    pickMunicipality("C933");
    f.cmdComu.click();
    f.txtPref.setText(prefix);
    f.txtDesc.setText("LUNGA");
    f.txtNumero.setText(number);
    f.cmdInserisciStrada.click();
    EXPECT_EQ(f.steps.highlighted(), 4);
    f.unload();
    ParticellaCorrente.COD_NAZIONALE = "C933";
    search->SelezionaStrada = 1;
    search->show();
    search->cmdFind.click();
    EXPECT_EQ(search->ListaStrade.count(), 4) << "the comune's three streets and the new one";
    search->txtDesc.setText("LUNGA");
    search->cmdFind.click();
    ASSERT_EQ(search->ListaStrade.count(), 1);
    EXPECT_EQ(search->ListaStrade.item(1).subItem("PR"), prefix);
    EXPECT_EQ(search->ListaStrade.item(1).subItem("NN"), number);
    search->ListaStrade.doubleClick(&search->ListaStrade.item(1));
    EXPECT_EQ(search->Descrizione, prefix + " LUNGA");
    EXPECT_EQ(search->NumeroStrada, number);
    EXPECT_EQ(boxes.pending(), 0u);
}

TEST_F(StreetsTest, ASessionTheServerEndedIsOpenedAgainAndNothingIsLost) {
    UserRole = 1;
    CurrentPassword = "demo";
    SessionRenewal::SetAsk(SessionLogin::Ask);
    frmInsStrada f;
    f.show();
    pickMunicipality("C933");
    f.cmdComu.click();
    f.txtPref.type("via");
    f.txtDesc.type("dopo pranzo");
    auto stored = [&](const std::string& name) {
        return one("SELECT COUNT(*) FROM KEBODSTR WHERE COD_NAZIONALE='C933' AND NOME='" + name + "'");
    };

    // Back from lunch: the save signs in again without a word and is stored once.
    server->endSessions();
    f.cmdInserisciStrada.click();
    EXPECT_EQ(f.steps.highlighted(), 4);
    EXPECT_EQ(stored("DOPO PRANZO"), "1");
    EXPECT_TRUE(boxes.messages.empty());

    // The password changed meanwhile: the login asks; a wrong password is refused there and the
    // right one saves. The typed password is the run's from then on.
    server->setPassword("DEMO", "nuova");
    server->endSessions();
    f.txtDesc.setText("");
    f.txtDesc.type("sera");
    modal.expect<SessionLogin>([this](SessionLogin& l) {
        EXPECT_EQ(l.txtUserName.text(), "DEMO");
        EXPECT_EQ(l.cmdCancel.caption(), "Annulla");  // a window of ours, in Italian
        boxes.expectMessage("Nomeutente o Password sbagliata");
        l.txtPassword.type("sbagliata");
        l.cmdOK.click();
        EXPECT_TRUE(l.visible());
        l.txtPassword.setText("nuova");
        l.cmdOK.click();
    });
    f.cmdInserisciStrada.click();
    EXPECT_EQ(stored("SERA"), "1");
    EXPECT_EQ(CurrentPassword, "nuova");
    EXPECT_EQ(modal.pending(), 0u);

    // Cancel: the save fails as any other and the dialog keeps what was typed; the next try
    // asks again and stores it.
    server->setPassword("DEMO", "terza");
    server->endSessions();
    f.txtDesc.setText("");
    f.txtDesc.type("notte");
    modal.expect<SessionLogin>([](SessionLogin& l) { l.cmdCancel.click(); });
    boxes.acceptAll();
    f.cmdInserisciStrada.click();
    ASSERT_GE(boxes.messages.size(), 2u);
    EXPECT_EQ(boxes.messages[boxes.messages.size() - 2].title, "SQL");
    EXPECT_EQ(boxes.messages.back().text, "Riprovare l'inserimento.");
    EXPECT_EQ(stored("NOTTE"), "0");
    EXPECT_EQ(f.txtDesc.text(), "NOTTE");
    modal.expect<SessionLogin>([](SessionLogin& l) {
        l.txtPassword.type("terza");
        l.cmdOK.click();
    });
    f.cmdInserisciStrada.click();
    EXPECT_EQ(stored("NOTTE"), "1");
    f.unload();
}

TEST_F(StreetsTest, RenameClosesTheOpenRowAndRollsBackWhole) {
    frmModiStrada f(*search);
    f.show();
    boxes.expectMessage("Selezionare una strada!");
    f.cmdAggDati.click();
    pickStreet("L682", "GARIBALDI");
    f.cmdStrada.click();
    EXPECT_EQ(f.txtStrada.text(), "VIA GARIBALDI");
    EXPECT_EQ(f.txtStrada.tag(), "3");
    EXPECT_EQ(f.CmbTipoStr.text(), "SC - Strade Comunali");
    EXPECT_EQ(f.txtNumero.text(), "3");
    boxes.expectMessage("Digitare il nome della strada!");
    f.cmdAggDati.click();
    f.txtNewStrada.type("giuseppe garibaldi");
    boxes.expectMessage("Digitare il prefisso della strada!");
    f.cmdAggDati.click();
    f.txtPrefisso.type("corso");

    // The batch a real server takes: both rows dated by the server's clock, the old row ending
    // a second before the new one starts, this workstation's clock (an hour behind) nowhere.
    frmModiStrada::NowStamp() = [] { return std::string("20240101000000"); };
    EXPECT_EQ(f.RenameSql(),
              "UPDATE KEBODSTR SET DATA_FINE_VAL=SYSDATE-1/86400 WHERE PKID_STRA=3 AND "
              "DATA_FINE_VAL=TO_DATE('99991231000000','YYYYMMDDHH24MISS');INSERT INTO KEBODSTR "
              "(PKID_STRA,PREFISSO,NOME,COD_NAZIONALE,DATA_INIZIO_VAL,UTENTE,TIPO,NUMERO) VALUES "
              "(3,'CORSO','GIUSEPPE GARIBALDI','L682',SYSDATE,'DEMO','SC','3');");

    // Statement 2 fails after the UPDATE ran: the street keeps its one open row.
    server->fault("statement", "2");
    boxes.acceptAll();
    f.cmdAggDati.click();
    EXPECT_EQ(boxes.messages.back().text, "Riprovare l'operazione");
    EXPECT_EQ(one("SELECT COUNT(*) || '|' || MAX(NOME) FROM KEBODSTR WHERE PKID_STRA=3 AND DATA_FINE_VAL='" + kOpen + "'"),
              "1|GARIBALDI");
    EXPECT_EQ(f.txtStrada.text(), "VIA GARIBALDI");

    const std::string before = serverNow();
    f.cmdAggDati.click();
    const std::string after = serverNow();
    EXPECT_EQ(f.steps.highlighted(), 3);
    EXPECT_EQ(f.txtStrada.text(), "");
    EXPECT_EQ(names(3), "GARIBALDI,GIUSEPPE GARIBALDI");
    const std::string start = one("SELECT DATA_INIZIO_VAL FROM KEBODSTR WHERE PKID_STRA=3 AND NOME='GIUSEPPE GARIBALDI'");
    EXPECT_TRUE(before <= start && start <= after) << before << " " << start << " " << after;
    EXPECT_EQ(historyFault(3), "");

    // Renamed again in a later second: the second new row follows on the first.
    ASSERT_TRUE(serverPastLatestStart(3));
    pickStreet("L682", "GIUSEPPE");
    f.cmdStrada.click();
    f.txtNewStrada.setText("garibaldi");
    f.cmdAggDati.click();
    EXPECT_EQ(f.steps.highlighted(), 3);
    EXPECT_EQ(names(3), "GARIBALDI,GIUSEPPE GARIBALDI,GARIBALDI");
    EXPECT_EQ(historyFault(3), "");
    frmModiStrada::NowStamp() = [] { return UtilityVarie::GetNowStamp(); };
    f.unload();
}

}  // namespace

// Every answer after the first press of an insert or a rename, and the press its box asks for:
// the server holds one row. An answer that is not the server's own (a cut, a gateway's 502 after
// the server took the batch or before it, a time-out, a reset once the batch went out) leaves the
// outcome unknown, locks the fields and keeps the batch with its id; a retry that reaches no
// server settles nothing; the retry that does is answered by the id. A refusal is known: the
// press it asks for is a new batch.
TEST_F(StreetsTest, EveryAnswerToAWriteEndsInOneRowAfterThePressItsBoxAsksFor) {
    struct Case {
        std::string name;
        std::function<std::unique_ptr<forms::Form>()> open;
        std::function<void(forms::Form&)> press;
        std::function<forms::Control&(forms::Form&)> field;
        std::string rows, before, after, refusal;
    };
    const std::vector<Case> cases = {
        {"street insert",
         [&] {
             auto f = std::make_unique<frmInsStrada>();
             f->show();
             pickMunicipality("C933");
             f->cmdComu.click();
             f->txtPref.type("via");
             f->txtDesc.type("dei pioppi");
             return std::unique_ptr<forms::Form>(std::move(f));
         },
         [](forms::Form& f) { static_cast<frmInsStrada&>(f).cmdInserisciStrada.click(); },
         [](forms::Form& f) -> forms::Control& { return static_cast<frmInsStrada&>(f).txtDesc; },
         "SELECT COUNT(*) FROM KEBODSTR WHERE NOME='DEI PIOPPI'", "0", "1", "Riprovare l'inserimento."},
        {"house-number insert",
         [&] {
             auto f = std::make_unique<frmInsCivico>(*search);
             f->show();
             pickStreet("L682", "GARIBALDI");
             f->cmdStrada.click();
             f->txtCivico.type("40");
             return std::unique_ptr<forms::Form>(std::move(f));
         },
         [](forms::Form& f) { static_cast<frmInsCivico&>(f).cmdInsCivi.click(); },
         [](forms::Form& f) -> forms::Control& { return static_cast<frmInsCivico&>(f).txtCivico; },
         "SELECT COUNT(*) FROM KEBOCIVI WHERE PKID_STRA=3 AND CIVICO='40'", "0", "1", "Riprovare l'inserimento."},
        {"rename",
         [&] {
             auto f = std::make_unique<frmModiStrada>(*search);
             f->show();
             pickStreet("L682", "GARIBALDI");
             f->cmdStrada.click();
             f->txtNewStrada.type("giuseppe garibaldi");
             f->txtPrefisso.type("corso");
             return std::unique_ptr<forms::Form>(std::move(f));
         },
         [](forms::Form& f) { static_cast<frmModiStrada&>(f).cmdAggDati.click(); },
         [](forms::Form& f) -> forms::Control& { return static_cast<frmModiStrada&>(f).txtNewStrada; },
         "SELECT COUNT(*) || '|' || SUM(DATA_FINE_VAL='" + kOpen + "') || '|' || MAX(NOME) FROM KEBODSTR WHERE PKID_STRA=3",
         "1|1|GARIBALDI", "2|1|GIUSEPPE GARIBALDI", "Riprovare l'operazione"},
    };
    struct Answer {
        std::string name;
        std::vector<std::pair<std::string, std::string>> faults;
        bool applied, unknown;
        long totalMs = 30000;
    };
    const std::vector<Answer> answers = {
        {"cut", {{"cut", ""}, {"cut", ""}, {"cut", ""}}, true, true},
        {"502 after the work", {{"status-after", "502"}, {"status-after", "502"}, {"status-after", "502"}}, true, true},
        {"502 before the work", {{"status", "502"}, {"status", "502"}, {"status", "502"}}, false, true},
        {"time-out", {{"slow", "3000"}}, true, true, 1000},
        // The library sends a request whose reused connection was reset once more by itself.
        {"reset", {{"reset", ""}, {"reset", ""}, {"reset", ""}, {"reset", ""}}, true, true},
        {"refusal", {{"result", "1"}}, false, false},
    };
    const std::string sqlUrl = server->base() + "qlxJsSQL?function=";
    for (const Case& c : cases) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(c.name + ", " + a.name);
            std::unique_ptr<forms::Form> f = c.open();
            for (const auto& [kind, value] : a.faults) server->fault(kind, value, "execute");
            remote::SetRequestTimeouts(10000, a.totalMs);
            boxes.expectMessage("re:.", prompt::OK, "SQL");
            if (a.unknown)
                boxes.expectMessage("re:^Il server non ha risposto: .*\rPremere di nuovo '", prompt::OK, "Esito sconosciuto");
            else
                boxes.expectMessage(c.refusal);
            c.press(*f);
            remote::SetRequestTimeouts(10000, 30000);
            EXPECT_EQ(boxes.pending(), 0u);
            ASSERT_TRUE(testing_support::waitUntil([&] { return one(c.rows) == (a.applied ? c.after : c.before); }))
                << one(c.rows);
            server->resetLog();  // the faults the sends left
            EXPECT_EQ(c.field(*f).enabled(), !a.unknown);
            if (a.unknown) {
                // Closing now asks, No by default; kept open, the dialog keeps the batch.
                boxes.expectMessage("re:^Il server non ha ancora risposto: .*\rChiudere comunque\\?$", prompt::No,
                                    "Esito sconosciuto");
                EXPECT_FALSE(f->unload(forms::UnloadMode::FormControlMenu));
                EXPECT_EQ(boxes.messages.back().defaultButton, 2);
                // No server reached: still unknown.
                remote::B1_SetHTTPParams("http://127.0.0.1:1/qlxJsSQL?function=", "", "");
                boxes.expectMessage("re:Impossibile collegarsi", prompt::OK, "SQL");
                boxes.expectMessage("re:^Il server non ha risposto: ", prompt::OK, "Esito sconosciuto");
                c.press(*f);
                remote::B1_SetHTTPParams(sqlUrl, "", "");
                EXPECT_FALSE(c.field(*f).enabled());
                // Refused before the server read its id: that says nothing of the first press.
                server->fault("status", "429", "execute");
                boxes.expectMessage("re:HTTP 429", prompt::OK, "SQL");
                boxes.expectMessage("re:^Il server non ha risposto: ", prompt::OK, "Esito sconosciuto");
                c.press(*f);
                EXPECT_FALSE(c.field(*f).enabled());
                boxes.expectMessage("re:^Il server conferma ", prompt::OK);
            }
            c.press(*f);
            EXPECT_EQ(boxes.pending(), 0u);
            EXPECT_EQ(one(c.rows), c.after) << "one row";
            EXPECT_TRUE(c.field(*f).enabled());
            EXPECT_TRUE(f->unload(forms::UnloadMode::FormControlMenu));
            // Back as it was for the next answer.
            serverSql("DELETE FROM KEBODSTR WHERE NOME='DEI PIOPPI' OR (PKID_STRA=3 AND NOME<>'GARIBALDI');"
                      "UPDATE KEBODSTR SET DATA_FINE_VAL='" + kOpen + "' WHERE PKID_STRA=3;"
                      "DELETE FROM KEBOCIVI WHERE PKID_STRA=3 AND CIVICO='40';");
        }
    }
    // A new press after the settled one is a new batch: the same street again is a second street.
    std::unique_ptr<forms::Form> f = cases[0].open();
    cases[0].press(*f);
    cases[0].press(*f);
    EXPECT_EQ(one(cases[0].rows), "2");
    f->unload();
}

namespace {

// A rename whose first press got no answer, another clerk's rename of the street in between, and
// the press the box asks for, with this workstation's clock an hour behind the other clerk's: no
// row ends before it starts, no two rows are valid at once, and the street is renamed once by
// this clerk.
TEST_F(StreetsTest, ARenameRetriedAfterAnotherClerksRenameEndsNoRowBeforeItStarts) {
    struct Case {
        std::string name;
        std::string kind;  // a fault, or "connect" for a connect time-out
        bool unknown;
        std::string names;
    };
    const std::vector<Case> cases = {
        {"connect time-out", "connect", false, "GARIBALDI,ROSSI,CORSO NUOVO"},
        {"502 before the work", "status", true, "GARIBALDI,ROSSI,CORSO NUOVO"},
        {"502 after the work", "status-after", true, "GARIBALDI,CORSO NUOVO,ROSSI"},
    };
    const std::string sqlUrl = server->base() + "qlxJsSQL?function=";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmModiStrada::NowStamp() = [] {
            const std::time_t t = std::time(nullptr) - 3600;
            std::tm tm{};
            localtime_r(&t, &tm);
            char stamp[15];
            std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
            return std::string(stamp);
        };
        frmModiStrada f(*search);
        f.show();
        pickStreet("L682", "GARIBALDI");
        f.cmdStrada.click();
        f.txtNewStrada.type("corso nuovo");
        f.txtPrefisso.type("via");
        std::unique_ptr<testing_support::FullListener> full;
        if (c.kind == "connect") {
            full = std::make_unique<testing_support::FullListener>();
            remote::B1_SetHTTPParams(full->base() + "qlxJsSQL?function=", "", "");
            remote::SetRequestTimeouts(1000, 30000);
        } else {
            for (int i = 0; i < 3; ++i) server->fault(c.kind, "502", "execute");
        }
        boxes.expectMessage("re:.", prompt::OK, "SQL");
        if (c.unknown) boxes.expectMessage("re:^Il server non ha risposto: ", prompt::OK, "Esito sconosciuto");
        else boxes.expectMessage("Riprovare l'operazione");
        f.cmdAggDati.click();
        EXPECT_EQ(boxes.pending(), 0u);
        remote::B1_SetHTTPParams(sqlUrl, "", "");
        remote::SetRequestTimeouts(10000, 30000);
        full.reset();

        // ROSSI renames the street in a later second, dated by the server's clock.
        ASSERT_TRUE(serverPastLatestStart(3));
        const std::string rossi = serverNow();
        serverSql("UPDATE KEBODSTR SET DATA_FINE_VAL='" + UtilityVarie::StampMinusOneSecond(rossi) +
                  "' WHERE PKID_STRA=3 AND DATA_FINE_VAL='" + kOpen +
                  "'; INSERT INTO KEBODSTR (PKID_STRA,PREFISSO,NOME,COD_NAZIONALE,TIPO,NUMERO,UTENTE,DATA_INIZIO_VAL) "
                  "VALUES (3,'PIAZZA','ROSSI','L682','SC','3','ROSSI','" + rossi + "');");

        ASSERT_TRUE(serverPastLatestStart(3));
        if (c.unknown) boxes.expectMessage("re:^Il server conferma ", prompt::OK);
        f.cmdAggDati.click();
        EXPECT_EQ(boxes.pending(), 0u);
        EXPECT_EQ(f.txtStrada.text(), "");
        EXPECT_EQ(one("SELECT COUNT(*) FROM KEBODSTR WHERE PKID_STRA=3 AND DATA_FINE_VAL < DATA_INIZIO_VAL"), "0");
        EXPECT_EQ(one("SELECT COUNT(*) FROM KEBODSTR a JOIN KEBODSTR b ON a.PKID_STRA=b.PKID_STRA AND a.rowid<b.rowid "
                      "WHERE a.PKID_STRA=3 AND a.DATA_INIZIO_VAL<=b.DATA_FINE_VAL AND b.DATA_INIZIO_VAL<=a.DATA_FINE_VAL"),
                  "0");
        EXPECT_EQ(names(3), c.names);
        EXPECT_EQ(historyFault(3), "");
        f.unload();
        serverSql("DELETE FROM KEBODSTR WHERE PKID_STRA=3 AND NOME<>'GARIBALDI';"
                  "UPDATE KEBODSTR SET DATA_FINE_VAL='" + kOpen + "' WHERE PKID_STRA=3;");
    }
    frmModiStrada::NowStamp() = [] { return UtilityVarie::GetNowStamp(); };
}

}  // namespace
