// The version strip against the stand-in: the work-list condition and lines, the lists loaded at
// activation until a load succeeds, the default list, the tooltip, the date history and its
// getters, the campaign, and the user's default province written back.
#include <QWidget>
#include <fstream>

#include "foundation/files/IniFiles.h"

#include "editor/dialogs/frmDataOra.h"
#include "foundation/server/QlxExt.h"
#include "foundation/server/SidSde.h"
#include "foundation/server/WorkList.h"
#include "platform/forms/Application.h"
#include "tests/editor/territory/TerritoryFixture.h"

namespace {

// Adds two helpers to the shared fixture: a snapshot of the list combo's entries, and a way to
// make the strip lose activation and regain it, which the reload test uses to trigger another
// load.
class VersionStripTest : public TerritoryTest {
protected:
    // Reads the combo in display order, so comparisons check the order of the lists as well as
    // their texts.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        for (int i = 0; i < strip().cmbElenchi.listCount(); ++i) out.push_back(strip().cmbElenchi.list(i));
        return out;
    }
    static bool activate(forms::Form& f) { return forms::app().activation().userSwitch(f); }
    // Hands the strip's activation to another child and back.
    void reactivate() {
        // The strip has to give up activation first, so that switching back counts as a new
        // activation of it.
        activate(ParcelStack());
        activate(strip());
    }
};

TEST(WorkListRules, ConditionAndLines) {
    // The count argument says how many provinces to use. A province equal to the one just before
    // it is dropped, but a later repeat stays: P1, P1, P2, P1 gives P1, P2, P1.
    EXPECT_EQ("(PROV_RIF='P1' OR PROV_RIF='P2' OR PROV_RIF='P1') AND COD_SETTORE=3 AND tipolavorazione >= 5",
              frmVersioni::WorkListCondition({"P1", "P1", "P2", "P1"}, 4, 3));
    // With a count of 1 the second province is ignored, and the quote inside 0'1 is doubled to
    // keep the SQL literal whole.
    EXPECT_EQ("(PROV_RIF='0''1') AND COD_SETTORE=1 AND tipolavorazione >= 5",
              frmVersioni::WorkListCondition({"0'1", "P2"}, 1, 1));
    // Blank provinces, like a count of 0, give an empty condition rather than one on the sector
    // alone.
    EXPECT_EQ("", frmVersioni::WorkListCondition({"", ""}, 2, 1));
    EXPECT_EQ("", frmVersioni::WorkListCondition({}, 0, 1));

    struct {
        const char* line;
        bool ok;
        std::int32_t id;
        const char* description;
        int kind;
    } cases[] = {{"20,012,2025,20250310083000,Revisione,5,", true, 20, "Revisione", 5},
                 {"21,013,0,x,Lotto, secondo, anno,6,", true, 21, "Lotto, secondo, anno", 6},
                 {"x,013,0,x,Senza numero,300,", true, 0, "Senza numero", 0},
                 {"22,013,0,x,Negativo,-1", true, 22, "Negativo", 0},
                 {"9,013,2024,x,senza tipo", false, 0, "", 0}};
    // The kind is the last field, with or without a trailing comma, so commas before it belong to
    // the description: "Lotto, secondo, anno,6," gives kind 6. An id that is no number becomes 0,
    // as do the kinds 300 and -1. The line that ends at its description is refused.
    for (const auto& c : cases) {
        WorkListRecord r;
        EXPECT_EQ(c.ok, WorkList::ParseLine(c.line, r)) << c.line;
        // For a refused line only the return value counts; the record is not checked.
        if (!c.ok) continue;
        EXPECT_EQ(c.id, r.ID_LAV) << c.line;
        EXPECT_EQ(c.description, r.DESCRIZIONE) << c.line;
        EXPECT_EQ(c.kind, r.TIPOLAVORAZIONE) << c.line;
    }
}

TEST_F(VersionStripTest, ListsOfTheUsersProvincesWithTheDefaultOneSelected) {
    EXPECT_EQ(&strip().Qlxocx1, QlxExt::MapControl());
    strip().cmdFillElenchi_Click();
    const auto reads = requestsWith("KEBOLISTALAV|*id_lav|");
    // One request covers both provinces, joined by OR in its condition.
    ASSERT_EQ(1u, reads.size());
    EXPECT_NE(std::string::npos, reads[0].find("|id_lav,prov_rif,campagna,data_immi_elen,descrizione,tipolavorazione|"
                                               "(PROV_RIF='012' OR PROV_RIF='013') AND COD_SETTORE=1 AND "
                                               "tipolavorazione >= 5"))
        << reads[0];
    EXPECT_EQ((std::vector<std::string>{"Verifica 2024", "Revisione Varese", "Accatastamenti Como, lotto 2"}), entries());
    // The later list of the default province.
    EXPECT_EQ("Revisione Varese", strip().cmbElenchi.text());
    // The getters answer for the selected entry: id 20, province 012, campaign 2025, kind 5.
    EXPECT_EQ(20, strip().GetIdLav());
    EXPECT_EQ("012", strip().GetPrif());
    EXPECT_EQ(2025, strip().GetCampagna());
    EXPECT_EQ(5, strip().GetTipoLav());
    // The tooltip joins the list's insertion stamp and its province: 20250310083000 with 012
    // becomes the text expected here.
    EXPECT_EQ("10/03/2025 08:30:00 - 012", strip().cmbElenchi.widget().toolTip().toStdString());

    // No list of the default province: the first one.
    UserProvince = "099";
    strip().cmdFillElenchi_Click();
    EXPECT_EQ("Verifica 2024", strip().cmbElenchi.text());

    // A campaign of 0 takes [CONFIG] CAMPAGNA, or else the current year.
    chooseList("Accatastamenti Como, lotto 2");
    EXPECT_EQ(IniFiles::CurrentYearText(), std::to_string(strip().GetCampagna()));
    IniFiles::WriteIniString("CONFIG", "CAMPAGNA", "2019 bis", IniFiles::DefaultFile());
    // The list is not chosen again, so the getter reads the setting when called; of "2019 bis"
    // only the leading number counts.
    EXPECT_EQ(2019, strip().GetCampagna());

    // No province: a message, no request, the empty record.
    server->resetLog();
    // One user row with a blank province: the row count alone is not enough to send a request.
    UserProvinces = {""};
    UserRowCount = 1;
    boxes.expectMessage("Utente non abilitato su alcun elenco!");
    strip().cmdFillElenchi_Click();
    EXPECT_TRUE(requestsWith("KEBOLISTALAV").empty());
    EXPECT_EQ((std::vector<std::string>{"Nessun elenco"}), entries());
    EXPECT_EQ(0, strip().GetIdLav());
    EXPECT_EQ("", strip().cmbElenchi.widget().toolTip().toStdString());
}

TEST_F(VersionStripTest, AFailedLoadIsTriedAgainAtEachActivationOnly) {
    strip().unload();
    server->resetLog();
    // The fault is set before the load because activation starts the read at once. It is never
    // cleared here, yet the next read succeeds, so it hits a single request.
    server->fault("error", "ORA-12541: no listener");
    boxes.expectMessage("re:ORA-12541", prompt::OK, "SDO");
    strip().load();  // shown in the frame, so activated
    // The flag stays 0 after a failure, and that is what lets the next activation try again.
    EXPECT_EQ(0, strip().ElenchiGiaCaricati);
    EXPECT_EQ(0, strip().cmbElenchi.listCount());
    EXPECT_EQ(0, strip().GetIdLav());
    EXPECT_EQ(1u, requestsWith(" read ").size());  // a faulted request is logged without its text
    // The next activation reads again, and once loaded no activation reads.
    reactivate();
    EXPECT_EQ(1, strip().ElenchiGiaCaricati);
    EXPECT_EQ("Revisione Varese", strip().cmbElenchi.text());
    reactivate();
    // The log has run since the reset above: the failed read plus the successful retry, and none
    // for the last activation.
    EXPECT_EQ(2u, requestsWith(" read ").size());
    EXPECT_EQ(1u, boxes.messages.size());
}

TEST_F(VersionStripTest, DateHistoryAndVersionDate) {
    // Without a chosen date the getter returns this far-future stamp, which stands for the
    // official version.
    EXPECT_EQ("99991231000000", strip().GetDataImpostata());
    // The dialog's answer is queued before the click that opens it. An empty Valore means
    // cancelled.
    auto pick = [&](std::optional<std::string> stamp) {
        modal.expect<frmDataOra>([stamp](frmDataOra& f) {
            f.Valore = stamp.value_or("");
            f.hide();
        });
        strip().cmdBrowseVersioni.click();
    };
    pick("20240305140700");
    pick("20240305140700");
    pick(std::nullopt);  // cancelled: nothing added
    // The official entry plus two picks: the same stamp picked twice is listed twice.
    ASSERT_EQ(3, strip().cmbDate.listCount());
    EXPECT_EQ("05/03/2024 14:07:00", strip().cmbDate.text());
    EXPECT_EQ("20240305140700", strip().GetDataImpostata());
    strip().cmbDate.setListIndex(0);
    EXPECT_EQ("99991231000000", strip().GetDataImpostata());
    // Clearing drops the picked dates but keeps the official entry and selects it.
    strip().VuotaCronologia.click();
    EXPECT_EQ(1, strip().cmbDate.listCount());
    EXPECT_EQ("Versione ufficiale", strip().cmbDate.text());
}

TEST_F(VersionStripTest, DefaultProvinceWrittenForTheOwnUserOnly) {
    strip().cmdFillElenchi_Click();
    // Unchanged province: nothing sent.
    server->resetLog();
    // The selected list belongs to 012, already the user's default, so there is nothing to write.
    strip().SalvaElencoDefault();
    EXPECT_TRUE(requestsWith("write").empty());

    chooseList("Accatastamenti Como, lotto 2");
    strip().SalvaElencoDefault();
    EXPECT_EQ("013", UserProvince);
    // Saving touches both rows: 012 loses the flag as 013 gains it, leaving one default.
    EXPECT_EQ("012=0,013=1", serverSql("SELECT GROUP_CONCAT(PROV_RIF || '=' || ELENCO_DEF) FROM "
                                       "(SELECT * FROM KEBOUTENTI WHERE UTENTE='DEMO' ORDER BY PROV_RIF)"));
    // Another user's row, or another column, stays as it is.
    EXPECT_EQ(0, SidSde::UpdateSde("KEBOUTENTI", "U", 0, "", 0, "ELENCO_DEF|0", "UPPER(UTENTE)='VERDI'", 0));
    // The update above reports success, 0, although VERDI's row keeps its 1, so the return code
    // does not prove that a row changed.
    EXPECT_EQ("1", serverSql("SELECT ELENCO_DEF FROM KEBOUTENTI WHERE UTENTE='VERDI'"));
    boxes.expectMessage("re:ELENCO_DEF", prompt::OK, "SDO");
    // A column other than ELENCO_DEF is refused even on the user's own rows, with a message and a
    // nonzero result.
    EXPECT_NE(0, SidSde::UpdateSde("KEBOUTENTI", "U", 0, "", 0, "RUOLO|9", "UPPER(UTENTE)='DEMO'", 0));
    EXPECT_EQ("2", serverSql("SELECT MAX(RUOLO) FROM KEBOUTENTI WHERE UTENTE='DEMO'"));
    // Puts 012 back as DEMO's default on the server, undoing the save above.
    serverSql("UPDATE KEBOUTENTI SET ELENCO_DEF = CASE PROV_RIF WHEN '012' THEN 1 ELSE 0 END WHERE UTENTE='DEMO'");
}

}  // namespace
