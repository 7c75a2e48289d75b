// "Esegui" of the unit workspace on the demo parcel L682/12/00101 with transformations written
// into the package: the split and the merge with their shares, copied addresses and removed
// mothers, the kinds that open the unit editor (a scripted editor), the change of parcel on the
// giving side and on the receiving side against server units, and a failing statement that
// takes the whole run back.
#include <set>

#include "editor/units/PackageSave.h"
#include "editor/units/TransformationRun.h"
#include "editor/units/WorkJournal.h"
#include "editor/units/frmInsUIU.h"
#include "tests/editor/units/WorkspaceFixture.h"

namespace {

struct Fraz {
    const char* partMadre;
    std::int32_t unimmMadre;
    const char* partFiglia;
    std::int32_t unimmFiglia;
};

class TransformationRunTest : public WorkspaceFixture {
protected:
    // Loads the parcel afresh, without asking about changes of the last run.
    static void fresh(const std::string& part = "00101") {
        ParticellaCorrente = {.Livello = 4, .COD_NAZIONALE = "L682", .FOGLIO = 12, .PARTICELLA = part, .SUB = " "};
        W().ImpostaEstremiCorrent(false);
    }
    // Makes transformation `id` of `kind` the only pending one.
    static void pending(std::int32_t id, const std::string& kind, const std::vector<Fraz>& rows) {
        W().DbUiu.execute("DELETE FROM FRAZ");
        for (const Fraz& r : rows)
            W().DbUiu.execute("INSERT INTO FRAZ (COD_NAZIONALE, FOGLIO, ID_TRASF, PART_MADRE, SUB_MADRE, UNIMM_MADRE, "
                              "PART_FIGLIA, SUB_FIGLIA, UNIMM_FIGLIA, FLAG_TIPO_TRASF, DATA_LAV, FLAG_LAVO) VALUES "
                              "('L682', 12, " + std::to_string(id) + ", '" + r.partMadre + "', ' ', " +
                              std::to_string(r.unimmMadre) + ", '" + r.partFiglia + "', ' ', " +
                              std::to_string(r.unimmFiglia) + ", '" + kind + "', '20250101000000', '0')");
        W().disegna_lavorazione();
        ASSERT_EQ(id, W().IdTrasfCorrente);
    }
    static std::string everything() {
        return local("SELECT * FROM UIU ORDER BY rowid") + "/" + local("SELECT * FROM CIVIUIU ORDER BY rowid") + "/" +
               local("SELECT * FROM IMMUIU ORDER BY rowid");
    }
};

TEST_F(TransformationRunTest, NothingPendingAsksAndKindsWithoutARunDoNothing) {
    corr();
    W().DbUiu.execute("DELETE FROM FRAZ");
    W().disegna_lavorazione();
    const std::string before = everything();
    boxes.expectMessage(frmFltUIU::kNessunaLavorazione);
    W().EseguiLavorazione();
    for (const char* kind : {"5", "9", "x"}) {
        SCOPED_TRACE(kind);
        pending(700, kind, {{"00101", 3, "00101", 8}});
        W().EseguiLavorazione();
        EXPECT_EQ(before, everything());
        EXPECT_EQ("U1::1 U101::2 U103::3 U104::4 U105::5 U106::6", listRows());
    }
    EXPECT_EQ(0, boxes.pending());
}

TEST_F(TransformationRunTest, SplitSharesAddressesAndTheMother) {
    struct Case {
        const char* what;
        std::int32_t millesimi;
        const char* motherOp;
        std::vector<std::int32_t> daughters;
        const char* created;  // PKID|UNIMM|share|surface of the new units
        const char* mother;   // OPERAZIONE of unit 3 after, "" when deleted
        std::int32_t blocking;
    };
    const Case cases[] = {
        {"500 into three", 500, "NULL", {7, 8, 9},
         "107|7|167|33.3333;108|8|167|33.3333;109|9|167|33.3333", "4", 1},
        {"250 into four rounds 62.5 down", 250, "NULL", {7, 8, 9, 10},
         "107|7|62|25.0000;108|8|62|25.0000;109|9|62|25.0000;110|10|62|25.0000", "4", 0},
        {"350 into four rounds 87.5 up, past 1000", 350, "NULL", {7, 8, 9, 10},
         "107|7|88|25.0000;108|8|88|25.0000;109|9|88|25.0000;110|10|88|25.0000", "4", 1},
        {"a daughter under the mother's own number", 500, "NULL", {3, 8},
         "107|3|250|50.0000;108|8|250|50.0000", "4", 1},
        {"a mother inserted here is deleted", 500, "2", {7, 8, 9},
         "107|7|167|33.3333;108|8|167|33.3333;109|9|167|33.3333", "", 1},
        {"a daughter named twice is made once and counts once", 500, "NULL", {7, 9, 7},
         "107|7|250|50.0000;108|9|250|50.0000", "4", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        std::vector<Fraz> rows;
        for (std::int32_t d : c.daughters) rows.push_back({"00101", 3, "00101", d});
        pending(800, "0", rows);
        W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=" + std::to_string(c.millesimi) + ", SUP_CAT=100, OPERAZIONE=" +
                          c.motherOp + " WHERE PKID_UIU=103");
        // Server text that would break a statement list: a quote, ";", U+00DE and the placeholder.
        W().DbUiu.execute("INSERT INTO CIVIUIU VALUES (7, 103, 5, '2', '', 'SANT''ANNA; \xC3\x9E #PKUIU#', 'B', 1, 2, NULL)");
        W().EseguiLavorazione();
        EXPECT_EQ(c.created, local("SELECT PKID_UIU, UNIMM, MILLESIMI_TERRENO, printf('%.4f', SUP_CAT) FROM UIU "
                                   "WHERE PKID_UIU>106 ORDER BY PKID_UIU"));
        EXPECT_EQ(c.mother, local("SELECT IFNULL(OPERAZIONE, 'NULL') FROM UIU WHERE PKID_UIU=103"));
        EXPECT_EQ(c.blocking, W().AnomalieBloccanti) << "the summary follows the split";
        // Each daughter: the mother's values, the current parcel, its two addresses under its own key.
        const std::string first = "107";
        EXPECT_EQ("L682|12|00101| |A02|2|6.5|1|01|655.2|Ampliamento 2018|NULL|NULL|NULL|2",
                  local("SELECT COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, CATEGORIA, CLASSE, CONSISTENZA, ZONA, MICROZONA, "
                        "RENDITA, NOTE, DATA_INIZIO_VAL, DATA_LAV, UTENTE, OPERAZIONE FROM UIU WHERE PKID_UIU=" + first));
        EXPECT_EQ("2|" + first + "|1|12|VIA|ROMA|A|2|4|1;7|" + first + "|5|2|NULL|SANT'ANNA; \xC3\x9E #PKUIU#|B|1|2|1",
                  local("SELECT * FROM CIVIUIU WHERE PKID_UIU=" + first + " ORDER BY rowid"));
        EXPECT_EQ(std::to_string(std::set<std::int32_t>(c.daughters.begin(), c.daughters.end()).size()),
                  local("SELECT COUNT(DISTINCT PKID_UIU) FROM CIVIUIU WHERE PKID_UIU>106"));
        EXPECT_EQ("Ins", W().ListaUIU.item("U" + first).subItem("OP"));
        EXPECT_EQ(c.mother[0] ? "Can" : "gone", W().ListaUIU.find("U103") ? W().ListaUIU.item("U103").subItem("OP") : "gone");
    }
}

// A daughter number that another live unit of the package holds: the split or the merge says
// which and changes nothing, so the mother keeps its thousandths and stays on the server for
// the transformation check to name. A cancelled unit's number, or a mother's own, is free. A
// stored unit is never a daughter an earlier run made: it stops the run with the mothers
// cancelled by hand too.
TEST_F(TransformationRunTest, ADaughterNumberAnotherUnitHoldsStopsTheRunAndSaysWhich) {
    struct Case {
        const char* what;
        const char* kind;
        std::vector<Fraz> rows;
        const char* before;   // a statement on the package first, or ""
        const char* refusal;  // the box, "" when the run goes through
        const char* after;    // UNIMM|OPERAZIONE|MILLESIMI_TERRENO of the live units, when it does
    };
    const Case cases[] = {
        {"split onto a live 5", "0", {{"00101", 3, "00101", 7}, {"00101", 3, "00101", 5}, {"00101", 3, "00101", 9}},
         "", "Frazionamento non eseguito: il numero 5 \xC3\xA8 gi\xC3\xA0 di un'altra unit\xC3\xA0 della particella.", ""},
        {"split onto live 5 and 6", "0", {{"00101", 3, "00101", 6}, {"00101", 3, "00101", 5}, {"00101", 3, "00101", 6}},
         "", "Frazionamento non eseguito: i numeri 6, 5 sono gi\xC3\xA0 di altre unit\xC3\xA0 della particella.", ""},
        {"split onto a 5 cancelled here", "0", {{"00101", 3, "00101", 5}, {"00101", 3, "00101", 9}},
         "UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU=105", "", "5|2|405;9|2|405"},
        {"merge onto a live 5", "1", {{"00101", 3, "00101", 5}, {"00101", 4, "00101", 5}}, "",
         "Accorpamento non eseguito: il numero 5 \xC3\xA8 gi\xC3\xA0 di un'altra unit\xC3\xA0 della particella.", ""},
        {"split of a mother cancelled here onto a stored 5", "0",
         {{"00101", 3, "00101", 7}, {"00101", 3, "00101", 5}, {"00101", 3, "00101", 9}},
         "UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU=103",
         "Frazionamento non eseguito: il numero 5 \xC3\xA8 gi\xC3\xA0 di un'altra unit\xC3\xA0 della particella.", ""},
        {"merge of mothers cancelled here onto a stored 5", "1", {{"00101", 3, "00101", 5}, {"00101", 4, "00101", 5}},
         "UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU IN (103, 104)",
         "Accorpamento non eseguito: il numero 5 \xC3\xA8 gi\xC3\xA0 di un'altra unit\xC3\xA0 della particella.", ""},
        {"merge onto a mother's number", "1", {{"00101", 3, "00101", 3}, {"00101", 4, "00101", 3}}, "", "",
         "3|2|910"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=810 WHERE PKID_UIU=103");
        W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=100 WHERE PKID_UIU=104");
        if (*c.before) W().DbUiu.execute(c.before);
        pending(960, c.kind, c.rows);
        const std::string before = everything();
        if (*c.refusal) boxes.expectMessage(c.refusal);
        W().EseguiLavorazione();
        EXPECT_EQ(0, boxes.pending());
        if (*c.refusal) {
            EXPECT_EQ(before, everything());
            EXPECT_EQ("810", local("SELECT MILLESIMI_TERRENO FROM UIU WHERE PKID_UIU=103")) << "the thousandths stay whole";
        } else {
            EXPECT_EQ(c.after, local("SELECT UNIMM, OPERAZIONE, MILLESIMI_TERRENO FROM UIU WHERE PKID_UIU>106 "
                                     "ORDER BY UNIMM"));
            EXPECT_EQ("4", local("SELECT OPERAZIONE FROM UIU WHERE PKID_UIU=103"));
        }
    }
}

TEST_F(TransformationRunTest, SplitWithoutTheMotherMakesPlainUnitsAndAgainCreatesNothing) {
    corr();
    pending(801, "0", {{"00101", 42, "00101", 7}, {"00101", 42, "00101", 8}});
    W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=900 WHERE PKID_UIU=106");  // not yet in the box
    ASSERT_EQ(0, W().AnomalieBloccanti);
    W().EseguiLavorazione();
    EXPECT_EQ("107|7|X|NULL|0|NULL|2;108|8|X|NULL|0|NULL|2",
              local("SELECT PKID_UIU, UNIMM, CATEGORIA, CLASSE, MILLESIMI_TERRENO, SUP_CAT, OPERAZIONE FROM UIU "
                    "WHERE PKID_UIU>106 ORDER BY PKID_UIU"));
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM CIVIUIU WHERE PKID_UIU>106"));
    EXPECT_EQ("0", local("SELECT COUNT(*) FROM UIU WHERE OPERAZIONE=4"));
    EXPECT_EQ(1, W().AnomalieBloccanti) << "the summary ran";
    // The transformation stays pending; a second run finds both daughters.
    const std::string before = everything();
    W().EseguiLavorazione();
    EXPECT_EQ(before, everything());
}

TEST_F(TransformationRunTest, MergeSumsTheMothersOnce) {
    corr();
    W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=200, SUP_CAT=40.5 WHERE PKID_UIU=103");
    W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=300, SUP_CAT=60, CATEGORIA='A03' WHERE PKID_UIU=104");
    // Mother 3 named twice counts once.
    pending(900, "1", {{"00101", 3, "00101", 10}, {"00101", 4, "00101", 10}, {"00101", 3, "00101", 10}});
    W().EseguiLavorazione();
    EXPECT_EQ("107|L682|12|00101| |10|NULL|NULL|NULL|A02|2|6.5|100.5|500|1|01|655.2|NULL|NULL|2|NULL",
              local("SELECT * FROM UIU WHERE PKID_UIU=107"));
    EXPECT_EQ("2|107|1|12|VIA|ROMA|A|2|4|1;3|107|2|1|PIAZZA|MONTE GRAPPA|NULL|0|NULL|1",
              local("SELECT * FROM CIVIUIU WHERE PKID_UIU=107 ORDER BY rowid"));
    EXPECT_EQ("103|4;104|4", local("SELECT PKID_UIU, OPERAZIONE FROM UIU WHERE UNIMM IN (3, 4) ORDER BY PKID_UIU"));
    EXPECT_EQ("U1::1 U101::2 U103:Can:3 U104:Can:4 U105::5 U106::6 U107:Ins:10", listRows());
    // Again: the daughter exists, only the summary runs.
    W().DbUiu.execute("UPDATE UIU SET MILLESIMI_TERRENO=900 WHERE PKID_UIU=106");
    const std::string before = everything();
    W().EseguiLavorazione();
    EXPECT_EQ(before, everything());
    EXPECT_EQ(1, W().AnomalieBloccanti);
}

TEST_F(TransformationRunTest, EditorKindsOpenTheEditorPrefilled) {
    struct Case {
        const char* kind;
        std::int32_t um, uf;
        std::int32_t pk, proposed;
    };
    const Case cases[] = {
        {"2", 3, 9, 103, 9},   // renumbering: the mother with the daughter's number
        {"3", 3, 0, 0, 3},     // plain existence: a new unit with the mother's number
        {"4", 3, 0, 103, 3},   // re-classing: the mother under its own number
        {"2", 42, 9, 0, 9},    // a mother not in the package: a new unit
        {"4", 42, 0, 0, 42},
    };
    std::vector<std::string> opened;
    std::uint8_t save = 0;
    W().EditorUiu = [&](localdb::Database& db, std::int32_t pk, std::int32_t unimm, bool ro) {
        opened.push_back(std::to_string(pk) + "/" + std::to_string(unimm) + (ro ? "/ro" : ""));
        if (save == 0) return frmFltUIU::EsitoEditor{};
        db.execute("UPDATE UIU SET UNIMM=" + std::to_string(unimm) + ", OPERAZIONE=1, MILLESIMI_TERRENO=900 WHERE "
                   "PKID_UIU=" + std::to_string(pk));
        return frmFltUIU::EsitoEditor{1, pk};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.um));
        fresh();
        pending(910, c.kind, {{"00101", c.um, "00101", c.uf}});
        opened.clear();
        save = 0;
        W().EseguiLavorazione();
        EXPECT_EQ(std::vector<std::string>{std::to_string(c.pk) + "/" + std::to_string(c.proposed)}, opened);
        EXPECT_EQ("U1::1 U101::2 U103::3 U104::4 U105::5 U106::6", listRows()) << "closed without saving";
    }
    // Saved: the unit's row and the summary follow.
    fresh();
    pending(911, "2", {{"00101", 3, "00101", 9}});
    save = 1;
    W().EseguiLavorazione();
    EXPECT_EQ("U1::1 U101::2 U103:Mod:9 U104::4 U105::5 U106::6", listRows());
    EXPECT_EQ(1, W().AnomalieBloccanti);
}

TEST_F(TransformationRunTest, TheShellsEditorGetsTheProposedNumber) {
    corr();
    // Plain existence: a new unit whose number is fixed to the mother's.
    pending(912, "3", {{"00101", 7, "00101", 0}});
    modal.expect<frmInsUIU>([](frmInsUIU& f) {
        EXPECT_EQ("Inserimento UIU", f.caption());
        EXPECT_EQ("7", f.txtSub.text());
        EXPECT_TRUE(f.txtSub.locked());
        f.txtClasse.setText("1");
        f.txtMillesimi.setText("10");
        f.cmbCategoria.setListIndex(0);
        f.cmdSave.click();
    });
    W().EseguiLavorazione();
    EXPECT_EQ("7|2", local("SELECT UNIMM, OPERAZIONE FROM UIU WHERE PKID_UIU=107"));
    EXPECT_EQ("Ins", W().ListaUIU.item("U107").subItem("OP"));
    // Renumbering: the mother with the daughter's number beside its own; closed unsaved.
    pending(913, "2", {{"00101", 3, "00101", 9}});
    const std::string before = everything();
    modal.expect<frmInsUIU>([](frmInsUIU& f) {
        EXPECT_EQ("9", f.txtSub.text());
        EXPECT_EQ("3", f.txtSubOld.text());
        f.cmdAnnulla.click();
    });
    W().EseguiLavorazione();
    EXPECT_EQ(before, everything());
}

TEST_F(TransformationRunTest, ChangeOfParcelGivingSide) {
    struct Case {
        const char* what;
        std::int32_t um;
        const char* op;
        const char* after;  // unit 5's OPERAZIONE, "" when deleted
    };
    const Case cases[] = {
        {"a server unit is cancelled", 5, "NULL", "4"},
        {"a unit inserted here is deleted", 5, "2", ""},
        {"a unit not in the package", 42, "NULL", "NULL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        W().DbUiu.execute(std::string("UPDATE UIU SET OPERAZIONE=") + c.op + " WHERE PKID_UIU=105");
        W().DbUiu.execute("INSERT INTO IMMUIU VALUES (5, 1, 'U105_1.jpg', 'Pianta', NULL, NULL, 105)");
        pending(920, "6", {{"00101", c.um, "00045", 1}});
        W().EseguiLavorazione();
        EXPECT_EQ(c.after, local("SELECT IFNULL(OPERAZIONE, 'NULL') FROM UIU WHERE PKID_UIU=105"));
        EXPECT_EQ(c.after[0] == '4' ? "4" : c.after[0] ? "NULL" : "",
                  local("SELECT IFNULL(STATO, 'NULL') FROM IMMUIU WHERE UNIMM=5"));
        // The daughter waits on the stack; the current parcel stays.
        EXPECT_EQ(std::vector<std::string>{"1 L682 12 45 [ ]"}, rows());
        EXPECT_EQ("", selectedKey());
        EXPECT_EQ("00101", ParticellaCorrente.PARTICELLA);
    }
}

TEST_F(TransformationRunTest, ChangeOfParcelGivingSideKeepsTheUnitWhenTheStackRefusesTheDaughter) {
    fresh();
    pending(921, "6", {{"00101", 5, "", 1}});  // a daughter without a parcel number
    const std::string before = everything();
    boxes.expectMessage("re:^Particella non aggiunta");
    W().EseguiLavorazione();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(before, everything());
    EXPECT_EQ("", W().ListaUIU.item("U105").subItem("OP"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(TransformationRunTest, ChangeOfParcelReceivingSideFetchesTheLatestVersion) {
    // Unit 5 of parcel 00150: an old version and a later one already closed by the giving side's
    // save; addresses on a renamed street and on VIA ROMA 12; two documents of the later version.
    serverSql("INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, "
              "DATA_FINE_VAL, DATA_LAV, CATEGORIA, CLASSE, CONSISTENZA, SUP_CAT, MILLESIMI_TERRENO, ZONA, MICROZONA, "
              "RENDITA, NOTE, UTENTE) VALUES "
              "(960, 'L682', 12, '00150', ' ', 5, '20100101000000', '20200101000000', '20100101000000', 'A02', '1', 5, "
              "80, 100, '1', '01', 300, 'vecchia', 'DEMO'), "
              "(961, 'L682', 12, '00150', ' ', 5, '20200101000000', '20260101000000', '20200101000000', 'A03', '2', 7, "
              "85, 120, '1', '02', 400, 'Nota; con ''apice''', 'ROSSI')");
    serverSql("INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO) VALUES (7, 961, 'A', 1, 1), "
              "(2, 961, 'B', 2, 3), (2, 960, 'C', 0, 1)");
    serverSql("INSERT INTO KEBOUIU_IMM (PKID_UIU, PROG_IMM, NOMEFILE, DESCRIZIONE) VALUES (961, 1, 'U961_1.jpg', "
              "'Pianta'), (961, 2, 'U961_2.jpg', 'Prospetto'), (960, 1, 'U960_1.jpg', 'Vecchia')");
    // The current parcel 45 is the daughter written 00045; its package has a unit 2 in two rows
    // with addresses and a document, and a unit of its own whose key is the server's 961.
    fresh("45");
    for (const char* sql : {
             "INSERT INTO UIU (PKID_UIU, PARTICELLA, UNIMM, OPERAZIONE) VALUES (300, '45', 2, NULL), (301, '45', 2, 4), "
             "(961, '45', 1, 2)",
             "INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, NOME, OPERAZIONE) VALUES (1, 300, 'ROMA', NULL), "
             "(3, 301, 'MONTE GRAPPA', 4), (1, 961, 'ROMA', NULL)",
             "INSERT INTO IMMUIU VALUES (2, 1, 'old.jpg', 'Vecchio', NULL, NULL, 300)"})
        W().DbUiu.execute(sql);
    for (std::int32_t pk : {300, 301, 961}) W().AggiornaRigaUiu(pk);
    pending(950, "6", {{"00150", 5, "00045", 2}});
    for (int run = 1; run <= 2; ++run) {  // a second run replaces the unit fetched before
        SCOPED_TRACE(run);
        W().EseguiLavorazione();
        // The stored units of that number are cancelled, so the save closes them; none made here stays.
        EXPECT_EQ("300|2|4;301|2|4;961|1|2;962|2|2", local("SELECT PKID_UIU, UNIMM, OPERAZIONE FROM UIU ORDER BY PKID_UIU"));
        EXPECT_EQ("962|L682|12|00150| |2|20200101000000|20260101000000|20200101000000|A03|2|7.0|85.0|120|1|02|400.0|"
                  "Nota; con 'apice'|ROSSI|2|961",
                  local("SELECT * FROM UIU WHERE PKID_UIU=962"))
            << "under a fresh key, its server key kept apart";
        EXPECT_EQ("1|300|NULL|NULL|NULL|ROMA|NULL|NULL|NULL|4;3|301|NULL|NULL|NULL|MONTE GRAPPA|NULL|NULL|NULL|4;"
                  "1|961|NULL|NULL|NULL|ROMA|NULL|NULL|NULL|NULL;7|962|5|2|VIA|DEI MULINI|A|1|1|NULL;"
                  "2|962|1|12|VIA|ROMA|B|2|3|NULL",
                  local("SELECT * FROM CIVIUIU ORDER BY PKID_UIU, PKID_CIVI DESC"));
        EXPECT_EQ("2|1|old.jpg|Vecchio|4|NULL|300;2|1|U961_1.jpg|Pianta|NULL|NULL|962;"
                  "2|2|U961_2.jpg|Prospetto|NULL|NULL|962",
                  local("SELECT * FROM IMMUIU ORDER BY PROG_IMM, PKID_UIU"));
        EXPECT_EQ("U300:Can:2 U301:Can:2 U961:Ins:1 U962:Ins:2", listRows());
    }
    EXPECT_TRUE(rows().empty()) << "the receiving side leaves the stack alone";
    const std::string fetched = everything();
    // A unit the server does not have changes nothing and says so.
    W().DbUiu.execute("UPDATE FRAZ SET UNIMM_MADRE=77");
    boxes.expectMessage(TransformationRun::TestoUnitaNonTrovata("00150", " ", 77));
    W().EseguiLavorazione();
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(fetched, everything());
    // A failed read, the latest version's or a staging one, leaves the package as it was.
    W().DbUiu.execute("UPDATE FRAZ SET UNIMM_MADRE=5");
    server->fault("error", "ORA-00942: table or view does not exist");
    boxes.expectMessage("re:ORA-00942", prompt::OK, "SQL");
    W().EseguiLavorazione();
    serverSql("ALTER TABLE KEBOUIU_IMM RENAME TO HIDDEN_T");
    boxes.expectMessage("re:.", prompt::OK, "SQL");
    W().EseguiLavorazione();
    serverSql("ALTER TABLE HIDDEN_T RENAME TO KEBOUIU_IMM");
    EXPECT_EQ(0, boxes.pending());
    EXPECT_EQ(fetched, everything());
    EXPECT_EQ("962", local("SELECT PKID_UIU FROM TUIU")) << "the staging rows of the last good run";
}

// Unit 5 of parcel 00155 given away (server key 980), and a later unit 5 of that parcel (983)
// that took the freed number. The receiving side takes the row the clerk's batch recorded as
// given away, by its key, whatever unit holds the number since; without such a record it falls
// back on the latest version.
TEST_F(TransformationRunTest, ChangeOfParcelReceivingSideTakesTheRowGivenAway) {
    ASSERT_FALSE(W().CartellaUtente().empty());
    serverSql("INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, "
              "DATA_FINE_VAL, DATA_LAV, MILLESIMI_TERRENO, NOTE, UTENTE) VALUES "
              "(980, 'L682', 12, '00155', ' ', 5, '20100101000000', '20260101000000', '20100101000000', 300, "
              "'ceduta', 'DEMO'), "
              "(983, 'L682', 12, '00155', ' ', 5, '20260101000001', '99991231000000', '20260101000001', 0, 'nuova', "
              "'DEMO'), "
              "(984, 'L682', 12, '00155', ' ', 6, '20100101000000', '99991231000000', '20100101000000', 50, "
              "'un''altra', 'DEMO')");
    struct Case {
        const char* what;
        std::vector<std::int32_t> recorded;  // given away by the clerk's batches, the latest last
        std::vector<std::int32_t> settled;   // closed by his settled batches
        const char* end980;                  // 980's end on the server
        const char* fetched;                 // the received unit's note and thousandths
    };
    const Case cases[] = {
        {"given away by a settled batch", {980}, {980}, "20260101000000", "ceduta|300"},
        {"a record of another number before it", {984, 980}, {980, 984}, "20260101000000", "ceduta|300"},
        {"given away by a batch not yet applied: the row is still open", {980}, {}, kOpen.c_str(), "ceduta|300"},
        {"a record whose row another clerk closed: the latest version", {980}, {}, "20260101000000", "nuova|0"},
        {"no record: the latest version", {}, {}, "20260101000000", "nuova|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        std::filesystem::remove(W().CartellaUtente() / "cedute", ec);
        std::filesystem::remove(W().CartellaUtente() / "concluse", ec);
        ASSERT_EQ("", workjournal::SegnaCedute(W().CartellaUtente(), 954, c.recorded));
        ASSERT_EQ("", workjournal::SegnaConcluso(W().CartellaUtente(), "B1", c.settled));
        serverSql(std::string("UPDATE KEBOUIU SET DATA_FINE_VAL='") + c.end980 + "' WHERE PKID_UIU=980");
        fresh("45");
        pending(954, "6", {{"00155", 5, "00045", 2}});
        W().EseguiLavorazione();
        EXPECT_EQ(c.fetched, local("SELECT NOTE || '|' || MILLESIMI_TERRENO FROM UIU WHERE UNIMM=2 AND OPERAZIONE=2"));
    }
    EXPECT_EQ(0, boxes.pending());
    std::error_code ec;
    std::filesystem::remove(W().CartellaUtente() / "cedute", ec);
    std::filesystem::remove(W().CartellaUtente() / "concluse", ec);
}

// The giving side's save records the rows it gives away: the package's cancelled units of the
// mother's number, by server key, only on the mother parcel of a change of parcel.
TEST_F(TransformationRunTest, TheRowsAChangeOfParcelGivesAwayAreItsMothersCancelled) {
    fresh();
    W().DbUiu.execute("UPDATE UIU SET OPERAZIONE=4 WHERE PKID_UIU IN (105, 106)");
    W().DbUiu.execute("INSERT INTO UIU (PKID_UIU, UNIMM, OPERAZIONE, PKID_SERVER) VALUES (200, 5, 6, 905), "
                      "(201, 5, 6, NULL)");
    struct Case {
        const char* what;
        const char* kind;
        Fraz row;
        std::vector<std::int32_t> keys;
    };
    const Case cases[] = {
        {"giving side", "6", {"00101", 5, "00045", 2}, {105, 905}},
        {"receiving side", "6", {"00045", 2, "00101", 5}, {}},
        {"within the parcel", "6", {"00101", 5, "00101", 7}, {}},
        {"a split", "0", {"00101", 5, "00101", 7}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pending(953, c.kind, {c.row});
        EXPECT_EQ(c.keys, TransformationRun::ChiaviCedute(W().DbUiu, 953, ParticellaCorrente));
    }
}

// Unit 5 of parcel 00160 (server key 970, on VIA DEI MULINI 2, D 4 9) received as unit 2 of
// parcel 45. The flat check knows it by its server key, whatever its key in the package: its own
// server address is the same flat of the same unit, and other units' flats are other units'.
TEST_F(TransformationRunTest, AUnitReceivedUnderAnyKeyIsCheckedAsItselfInTheFlatCheck) {
    serverSql("INSERT INTO KEBOUIU (PKID_UIU, COD_NAZIONALE, FOGLIO, PARTICELLA, SUB, UNIMM, DATA_INIZIO_VAL, DATA_LAV, "
              "CATEGORIA) VALUES (970, 'L682', 12, '00160', ' ', 5, '20200101000000', '20200101000000', 'A03'), "
              "(971, 'L682', 12, '00161', ' ', 1, '20200101000000', '20200101000000', 'A03'), "
              "(973, 'L682', 12, '00161', ' ', 3, '20200101000000', '20200101000000', 'A03')");
    serverSql("INSERT INTO KEBOCIVI_UIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, DATA_INIZIO_VAL) VALUES "
              "(7, 970, 'D', 4, 9, '20200101000000'), (7, 971, 'E', 1, 1, '20200101000000'), "
              "(7, 973, 'F', 1, 1, '20200101000000')");
    // A new unit of the package (OPERAZIONE 2) on a flat of house number 7.
    auto newUnit = [](const std::string& pk, const std::string& unimm, const std::string& flat) {
        W().DbUiu.execute("INSERT INTO UIU (PKID_UIU, UNIMM, OPERAZIONE) VALUES (" + pk + ", " + unimm + ", 2)");
        W().DbUiu.execute("INSERT INTO CIVIUIU (PKID_CIVI, PKID_UIU, SCALA, PIANO, INTERNO, OPERAZIONE) VALUES (7, " +
                          pk + ", " + flat + ", 1)");
        W().AggiornaRigaUiu(std::stoi(pk));
    };
    struct Case {
        const char* what;
        const char* unitFlat;  // the server unit 971's flat
        bool giverSaved;       // the giving parcel saved: the unit's server address closed
        std::function<void()> before, after;
        const char* key;  // the received unit's key in the package
        std::int32_t result;
        const char* bold;
    } cases[] = {
        // The same unit stays one.
        {"under its own key, its server address still open", "'E', 1, 1", false, {}, {}, "970", 0, ""},
        {"under a fresh key, a new unit having taken its server key", "'E', 1, 1", false,
         [&] { newUnit("970", "3", "'D', 4, 1"); }, {}, "971", 0, ""},
        {"under its own key after the giving side's save", "'E', 1, 1", true, {}, {}, "970", 0, ""},
        // Two units stay two.
        {"a new unit of the package on its flat", "'E', 1, 1", false, {}, [&] { newUnit("971", "3", "'D', 4, 9"); },
         "970", 2, "U970 U971"},
        {"under a fresh key that another server unit on its flat has", "'D', 4, 9", true,
         [&] { newUnit("970", "3", "'D', 4, 1"); }, {}, "971", 2, "U971"},
        {"beside a new unit whose key another server unit on its flat has", "'F', 2, 2", true, {},
         [&] { newUnit("973", "3", "'F', 1, 1"); }, "970", 2, "U973"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serverSql(std::string("UPDATE KEBOCIVI_UIU SET DATA_FINE_VAL='") + (c.giverSaved ? "20240101000000" : kOpen) +
                  "' WHERE PKID_UIU=970");
        serverSql(std::string("UPDATE KEBOCIVI_UIU SET (SCALA, PIANO, INTERNO) = (") + c.unitFlat +
                  ") WHERE PKID_UIU=971");
        fresh("45");
        pending(951, "6", {{"00160", 5, "00045", 2}});
        if (c.before) c.before();
        W().EseguiLavorazione();
        ASSERT_EQ(std::string(c.key) + "|2|2|970",
                  local("SELECT PKID_UIU, UNIMM, OPERAZIONE, PKID_SERVER FROM UIU WHERE UNIMM=2"));
        if (c.after) c.after();
        EXPECT_EQ(c.result, W().MostraEsitoInterni());
        EXPECT_EQ(c.result == 0 ? "1 Gli interni non generano conflitti" : "2 Gli interni specificati non sono univoci",
                  ctrl("X3"));
        EXPECT_EQ(c.bold, boldRows());
    }
}

// The check after a save names the mothers still valid also when the package holds another
// parcel, or none (a batch settled at a start, before any load): they come from the server's
// transformation rows, on the transformation's own sheet. The demo's 601 splits 101/3.
TEST_F(TransformationRunTest, TheTransformationCheckNamesTheMothersWhateverThePackageHolds) {
    for (const std::string part : {"00101", "00007"}) {
        SCOPED_TRACE(part);
        corr(part, " ", part == "00101" ? 12 : 13);
        boxes.expectMessage(std::string(packagesave::kMadri) + frmFltUIU::kMadriValide + "101 (3)");
        W().controllaTrasformazione(601, 1);
        EXPECT_EQ(0, boxes.pending());
    }
}

// The same check names the daughters the server holds no open unit of, read the same way: from
// the package's rows of the transformation, or the server's when the package holds another
// parcel or nothing at all (a start). 601's daughters are 101/8 and 101/9.
TEST_F(TransformationRunTest, TheTransformationCheckNamesTheMissingDaughtersWhateverThePackageHolds) {
    struct Case {
        const char* mother;  // what becomes of the server's 101/3
        const char* missing;
    };
    const Case cases[] = {
        {"DATA_FINE_VAL='20240101000000'", "101 (8), 101 (9)"},
        {"UNIMM=8", "101 (9)"},  // renumbered: 8 stands, 9 does not
    };
    const auto restore = [&] { serverSql("UPDATE KEBOUIU SET UNIMM=3, DATA_FINE_VAL='" + kOpen + "' WHERE PKID_UIU=103"); };
    for (const char* part : {"", "00101", "00007"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(part) + " " + c.mother);
            restore();
            if (*part) corr(part, " ", std::string(part) == "00101" ? 12 : 13);
            serverSql(std::string("UPDATE KEBOUIU SET ") + c.mother + " WHERE PKID_UIU=103");
            boxes.expectMessage(std::string(packagesave::kFiglie) + frmFltUIU::kFiglieMancanti + c.missing);
            W().controllaTrasformazione(601, 1);
            EXPECT_EQ(0, boxes.pending());
        }
    }
    restore();
}

TEST_F(TransformationRunTest, AFailingStatementTakesTheRunBack) {
    struct Case {
        const char* kind;
        std::vector<Fraz> rows;
        const char* failingUnit;  // the new unit whose address insert fails
    };
    const Case cases[] = {
        {"0", {{"00101", 3, "00101", 7}, {"00101", 3, "00101", 8}}, "108"},  // after daughter 7 and its addresses
        {"1", {{"00101", 3, "00101", 10}, {"00101", 4, "00101", 10}}, "107"},  // after both mothers were cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        fresh();
        pending(802, c.kind, c.rows);
        W().DbUiu.execute(std::string("CREATE TRIGGER boom BEFORE INSERT ON CIVIUIU WHEN NEW.PKID_UIU=") +
                          c.failingUnit + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        const std::string before = everything();
        boxes.expectMessage(frmFltUIU::kEsecuzioneFallita);
        W().EseguiLavorazione();
        EXPECT_EQ(0, boxes.pending());
        EXPECT_EQ(before, everything());
        EXPECT_EQ("U1::1 U101::2 U103::3 U104::4 U105::5 U106::6", listRows());
        W().DbUiu.execute("DROP TRIGGER boom");
    }
}

}  // namespace
