// The Italian meaning of the server's refusals the client knows, with the server's text beside it.
#include <gtest/gtest.h>

#include "foundation/server/ServerRefusal.h"

namespace {

// Runs sample server refusals through ServerRefusal and checks the text the user would read. A
// table pairs each server text with the start of its Italian meaning, and one loop checks both the
// recognised and the unrecognised ones. The second test covers the owner's name, which the table
// shows worked into the Italian sentence when the refusal gives one.
TEST(ServerRefusalTest, AKnownRefusalIsSaidInItalianBesideTheServersTextAndAnyOtherTextStaysAsItIs) {
    struct Case {
        // The meaning may be just the opening words of the expected sentence; empty marks a text
        // that has no explanation.
        std::string server, meaning;
    } cases[] = {
        {"Statement 7 of 9 failed, nothing was applied: UNIQUE constraint failed: KEBOPLAV.COD_NAZIONALE, "
         "KEBOPLAV.FOGLIO",
         "Un altro salvataggio ha gi\xC3\xA0 scritto nella lista di lavorazione"},
        {"ORA-00001: unique constraint (KEBO.KEBOPLAV_KEY) violated", "Un altro salvataggio"},
        {"SQL error: the user may not change this: KEBOUIU\nStatement: UPDATE KEBOUIU", "L'utente non ha i diritti"},
        {"No unit of province 012 has a document named 580_3_9.JPG: the upload of 012580_3_9.JPG is refused",
         "Il server non ha nessuna unit\xC3\xA0 con questo documento"},
        {"This user may not add unit documents: the upload of 012580_3_9.JPG is refused",
         "L'utente non ha i diritti per aggiungere documenti"},
        {"The server already holds another file named 580_3_9.JPG: the upload is refused",
         "Il server ha gi\xC3\xA0 un altro file con lo stesso nome"},
        // The return's rows: another user's download or inspection names its owner.
        {"SQL error: the user may not change this: the download is another user's (DEMO)\nStatement: INSERT",
         "Lo scarico \xC3\xA8 dell'utente DEMO: il server ne accetta i dati solo da DEMO."},
        {"SQL error: the user may not change this: the inspection is another user's (ROSSI)",
         "L'ispezione \xC3\xA8 dell'utente ROSSI"},
        {"SQL error: the user may not change this: the download is another user's", "Lo scarico \xC3\xA8 di un altro utente"},
        {"SQL error: the user may not change this: the server holds no inspection of the parcel in a download of the "
         "user's",
         "Il server non ha nessuna ispezione della particella"},
        {"SQL error: the user may not change this: the server never issued the download",
         "Il server non ha mai assegnato questo numero di scarico"},
        // Another table's unique key, and texts the client does not know.
        {"UNIQUE constraint failed: PALMR_FOTO.ID_PART", ""},
        {"ORA-00942: table or view does not exist", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        const std::string said = ServerRefusal::ConSpiegazione(c.server);
        // An unrecognised text must pass through unchanged, with no heading added, and the empty
        // text must stay empty.
        if (c.meaning.empty()) {
            EXPECT_EQ("", ServerRefusal::Spiegazione(c.server));
            EXPECT_EQ(c.server, said);
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so the meaning has to
        // come first.
        EXPECT_EQ(0u, said.rfind(c.meaning, 0)) << said;
        // The server's text must follow whole, its line feeds and statement included, after a
        // carriage return and the heading.
        EXPECT_NE(std::string::npos, said.find(std::string("\r") + ServerRefusal::kRispostaServer + c.server)) << said;
    }
}

TEST(ServerRefusalTest, TheOwnerARefusalNamesIsFoundInItsText) {
    EXPECT_EQ("DEMO", ServerRefusal::AltroUtente("SQL error: ...: the download is another user's (DEMO)\nStatement: X"));
    // Without a name in parentheses the result is empty, and the table above expects the wording
    // "di un altro utente" for such a refusal.
    EXPECT_EQ("", ServerRefusal::AltroUtente("SQL error: ...: the download is another user's"));
    // An unclosed parenthesis yields no name, not the remainder "DEMO".
    EXPECT_EQ("", ServerRefusal::AltroUtente("the download is another user's (DEMO"));
}

}  // namespace
