/*
 * Works the land use dialog on a temporary comune database and compares the parcel's UTIL_RILE
 * rows and the list before and after each step. A row is known by parcel, use and state together:
 * the same pair twice is refused, the same use in another state is accepted. The state combo is
 * empty until a use is chosen, so the handlers choose the use first. They are registered before
 * DoModal and run while it is open.
 */
#include <algorithm>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "handheld/inspection/CLandUseDlg.h"
#include "handheld/package/HandheldSql.h"
#include "platform/forms/ModalRunner.h"
#include "tests/support/HandheldPackage.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

using testing_support::kNull;
using testing_support::ScriptedPrompter;

namespace {

const std::string kParcel = testing_support::idPart("A123", 7, "00045", "");
const std::string kOther = testing_support::idPart("A123", 7, "00046", "");

struct Comune {
    testing_support::TempDir dir;
    sqlite3* db = nullptr;
    Comune() {
        // The rows are picked for their edges: use 999 has no entry in CODI_RILE_UTIL, 040 has no
        // short text, 11 is a two-character code beside the similar 011, and kOther holds a row
        // that has to survive each test.
        testing_support::makeComuneDb(
            dir.path() / "db_comu.db",
            {{"PART_DICH",
              {testing_support::partDichRow("A123", 7, "00045", "", "A", 1),
               testing_support::partDichRow("A123", 7, "00046", "", "A", 1)}},
             {"CODI_RILE_UTIL",
              {{"011", "Seminativo", "SEMIN"},
               {"020", "Citt\xC3\xA0 e cortili", "URB"},
               {"030", "Vigneto dell'alta collina", "VIGN"},
               {"040", "Bosco", kNull},
               {"11", "Arboreto", "ARB"}}},
             {"UTIL_RILE",
              {{kParcel, "030", "STO", kNull, kNull, "rilievo precedente"},
               {kParcel, "999", "ATT", kNull, kNull, "codice sconosciuto"},
               {kOther, "011", "ATT", kNull, kNull, "altra particella"}}}});
        db = HandheldSql::Open(dir.path() / "db_comu.db", HandheldSql::OpenMode::ReadWrite);
    }
    ~Comune() { HandheldSql::Close(db); }
    // The parcel's rows as "use|state|quote(NOTE)|typeof(COORDX)|typeof(COORDY)", by key.
    std::vector<std::string> rows(const std::string& id = kParcel) const {
        std::vector<std::string> out;
        // typeof() shows whether a coordinate is there at all: a row added in the dialog has NULL
        // in both, hence the "|null|null" of the expected rows. quote() tells an empty note, '',
        // from a NULL one.
        for (const auto& r : HandheldSql::Rows(db,
                                               "SELECT CODI_UTIL,STAT_COLT,quote(NOTE),typeof(COORDX),typeof(COORDY) "
                                               "FROM UTIL_RILE WHERE ID_PART=? ORDER BY CODI_UTIL,STAT_COLT",
                                               {id})
                                 .value)
            out.push_back(r[0] + "|" + r[1] + "|" + r[2] + "|" + r[3] + "|" + r[4]);
        return out;
    }
};

// The blank after the code makes the match a whole-code one: without it "04" would find "040 ". It
// works for 040 as well, whose entry is only the code and a blank. An unknown code gives -1.
int useIndex(const CLandUseDlg& d, const std::string& code) {
    for (int i = 0; i < d.m_comboUse.listCount(); ++i)
        if (d.m_comboUse.list(i).rfind(code + " ", 0) == 0) return i;
    return -1;
}

std::vector<std::string> listed(const mfc::ListBox& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.getCount(); ++i) out.push_back(list.getText(i));
    return out;
}

TEST(LandUseSurvey, CombosAndTheParcelsRows) {
    Comune c;
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CLandUseDlg dlg(c.db, kParcel);
    modal.expect<CLandUseDlg>([](CLandUseDlg& d) {
        EXPECT_EQ(d.caption(), "Rilievo");
        // Ordered by DESCR; a NULL short description leaves the code and a blank.
        const std::vector<std::string> uses = {"11 ARB-Arboreto", "040 ", "020 URB-Citt\xC3\xA0 e cortili",
                                               "011 SEMIN-Seminativo", "030 VIGN-Vigneto dell'alta collina"};
        ASSERT_EQ(d.m_comboUse.listCount(), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(d.m_comboUse.list(i), uses[std::size_t(i)]);
        EXPECT_EQ(d.m_comboUse.listIndex(), -1);
        EXPECT_EQ(d.m_comboState.listCount(), 0);
        // Only this parcel's rows whose use is known; the earlier one marked.
        EXPECT_EQ(listed(d.m_list),
                  std::vector<std::string>{"030 STO (prec.) Vigneto dell'alta collina (Stoppie) (rilievo precedente )"});
        EXPECT_EQ(d.m_list.getCurSel(), -1);
        EXPECT_EQ(d.m_editNote.maxLength(), 255);

        d.m_comboUse.choose(0);
        ASSERT_EQ(d.m_comboState.listCount(), 6);
        // The first three characters are what STAT_COLT receives, and the positions are the state
        // numbers used by the cases of the next test: 0 is ATT, 3 is 2RA, 5 is RDM.
        const char* states[] = {"ATT In atto",       "STO Stoppie",       "ARA Arato con res.",
                                "2RA 2 racc.con res.", "NOR Non ordinario", "RDM <Req.dimens.min."};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(d.m_comboState.list(i), states[i]);
        EXPECT_EQ(d.m_comboState.listIndex(), -1);
        // Chosen first so that the change of use has a selection to clear.
        d.m_comboState.choose(2);
        d.m_comboUse.choose(1);  // another use: the state must be chosen again
        EXPECT_EQ(d.m_comboState.listCount(), 6);
        EXPECT_EQ(d.m_comboState.listIndex(), -1);
        d.m_buttonOK.click();
    });
    EXPECT_EQ(dlg.DoModal(), mfc::IDOK);
}

TEST(LandUseSurvey, AddWritesOneRowOrNothing) {
    const std::string longNote(300, 'x');
    // At the limit of 255 when counted in characters, at twice the limit in bytes. The whole note
    // is expected in the table, so a limit counted in bytes would fail here.
    const std::string wideNote = [] {
        std::string s;
        for (int i = 0; i < 255; ++i) s += "\xC3\xA0";  // 255 characters, 510 bytes
        return s;
    }();
    // A quote, a bracket and a second statement have to come back unchanged as the note. The total
    // row count at the end of the loop would give it away if the DELETE had been carried out.
    const std::string tricky = "l'argine \xC3\x9E \"rotto\"'); DELETE FROM UTIL_RILE; --";
    struct Case {
        const char* name;
        std::string use;  // code of the use chosen, "" for none
        int state;        // index of the state chosen, -1 for none
        std::string note;
        std::string message;  // expected box, "" for none
        std::string stored;   // the new row, "" when nothing is written
        std::string listedEnd;
    };
    // 030 is accepted with ARA and NOR although 030 STO is already there; only the repeated pair
    // is refused. The case without a use has no state either, because the state combo is still
    // empty then.
    const Case cases[] = {
        {"use and state", "011", 0, "fossi", "", "011|ATT|'fossi'|null|null",
         "011 ATT Seminativo (In atto) (fossi )"},
        {"empty note", "020", 5, "", "", "020|RDM|''|null|null", "020 RDM Citt\xC3\xA0 e cortili (<Req.dimens.min.) ( )"},
        {"quotes and separator in the note", "011", 1, tricky, "", "011|STO|'l''argine \xC3\x9E \"rotto\"''); DELETE FROM UTIL_RILE; --'|null|null",
         "(" + tricky + " )"},
        {"short code and no short text", "040", 3, "", "", "040|2RA|''|null|null", "040 2RA Bosco (2 racc.con res.) ( )"},
        {"two-character code", "11", 4, "", "", "11|NOR|''|null|null", "11 NOR Arboreto (Non ordinario) ( )"},
        {"note cut by the edit", "030", 2, longNote, "", "030|ARA|'" + std::string(255, 'x') + "'|null|null",
         std::string(255, 'x') + " )"},
        {"note of wide characters", "030", 4, wideNote, "", "030|NOR|'" + wideNote + "'|null|null", wideNote + " )"},
        {"no state", "011", -1, "x", "Impostare utilizzo e stato coltivazione.", "", ""},
        {"no use", "", -1, "x", "Impostare utilizzo e stato coltivazione.", "", ""},
        {"same pair again", "030", 1, "altro", "Utilizzo 030 con stato STO gi\xC3\xA0 rilevato per questa particella.", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Comune c;
        ScriptedPrompter prompts;
        if (!k.message.empty()) prompts.expectMessage(k.message, prompt::OK, prompt::programTitle());
        forms::ScriptedModalRunner modal;
        CLandUseDlg dlg(c.db, kParcel);
        // Two rows, 030 STO and 999 ATT; the second counts here though the list leaves it out.
        const auto before = c.rows();
        modal.expect<CLandUseDlg>([&](CLandUseDlg& d) {
            if (!k.use.empty()) d.m_comboUse.choose(useIndex(d, k.use));
            if (k.state >= 0) d.m_comboState.choose(k.state);
            d.m_editNote.setText(k.note);
            const auto listBefore = listed(d.m_list);
            d.m_buttonAdd.click();
            auto after = c.rows();
            if (k.stored.empty()) {
                EXPECT_EQ(after, before);
                EXPECT_EQ(listed(d.m_list), listBefore);
            } else {
                ASSERT_EQ(after.size(), before.size() + 1);
                // Searched, not compared by place: in key order a new 011 comes before 030 and a
                // new 040 after it.
                EXPECT_NE(std::find(after.begin(), after.end(), k.stored), after.end());
                // The list holds the rows it held and the new one (rows come in the database's order).
                auto now = listed(d.m_list);
                ASSERT_EQ(now.size(), listBefore.size() + 1);
                // Each old row is struck out once, so one that was lost or altered ends the check,
                // and what remains has to be the new row alone.
                for (const auto& r : listBefore) {
                    const auto it = std::find(now.begin(), now.end(), r);
                    ASSERT_NE(it, now.end());
                    now.erase(it);
                }
                ASSERT_EQ(now.size(), 1u);
                const std::string& row = now[0];
                // Needed before the subtraction: with a row shorter than the expected ending, the
                // unsigned difference would wrap round and substr would throw.
                ASSERT_GE(row.size(), k.listedEnd.size());
                EXPECT_EQ(row.substr(row.size() - k.listedEnd.size()), k.listedEnd);
            }
            // The combos and the note keep their values.
            EXPECT_EQ(d.m_editNote.text(), k.note.substr(0, k.note == longNote ? 255 : k.note.size()));
            d.m_buttonOK.click();
        });
        dlg.DoModal();
        EXPECT_EQ(prompts.pending(), 0u);
        EXPECT_EQ(c.rows(kOther), std::vector<std::string>{"011|ATT|'altra particella'|null|null"});
        // Counts over all parcels: 2 rows of kParcel and 1 of kOther make 3 after a refusal, and
        // the bool adds 1 for an accepted row.
        EXPECT_EQ(HandheldSql::Count(c.db, "SELECT COUNT(*) FROM UTIL_RILE").value, static_cast<long long>(before.size()) + 1 + !k.stored.empty());
    }
}

TEST(LandUseSurvey, DeleteTakesTheChosenRowOnlyAndOkDropsTheNote) {
    Comune c;
    // Gives 030 a second state, so the two listed rows differ in the state alone and a delete by
    // parcel and use would take both. Since it is written before the dialog opens, it is listed as
    // an earlier row. An empty result means the statement succeeded.
    ASSERT_EQ(HandheldSql::Execute(c.db, "INSERT INTO UTIL_RILE VALUES (?,'030','ATT',NULL,NULL,'')", {kParcel}), "");
    ScriptedPrompter prompts;
    forms::ScriptedModalRunner modal;
    CLandUseDlg dlg(c.db, kParcel);
    modal.expect<CLandUseDlg>([&](CLandUseDlg& d) {
        ASSERT_EQ(d.m_list.getCount(), 2);
        d.m_buttonDelete.click();  // nothing chosen: nothing happens
        // Three in the table against two in the list, because 999 is not listed.
        EXPECT_EQ(c.rows().size(), 3u);
        // The state follows the three-character code and a blank: in "030 STO ..." characters 4 to
        // 6 are STO.
        int sto = d.m_list.getText(0).substr(4, 3) == "STO" ? 0 : 1;
        d.m_list.choose(sto);
        d.m_buttonDelete.click();
        EXPECT_EQ(c.rows(), (std::vector<std::string>{"030|ATT|''|null|null", "999|ATT|'codice sconosciuto'|null|null"}));
        ASSERT_EQ(d.m_list.getCount(), 1);
        EXPECT_EQ(d.m_list.getText(0), "030 ATT (prec.) Vigneto dell'alta collina (In atto) ( )");
        // A note typed but not added goes nowhere.
        d.m_comboUse.choose(useIndex(d, "011"));
        d.m_comboState.choose(0);
        d.m_editNote.setText("non aggiunta");
        d.m_buttonOK.click();
    });
    EXPECT_EQ(dlg.DoModal(), mfc::IDOK);
    EXPECT_EQ(dlg.m_strNote, "");
    // 030 ATT and 999 ATT are left: OK did not write the pair 011 ATT that was chosen but not
    // added.
    EXPECT_EQ(c.rows().size(), 2u);
    EXPECT_EQ(c.rows(kOther).size(), 1u);
}

}  // namespace
