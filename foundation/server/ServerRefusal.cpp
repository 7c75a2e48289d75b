/*
 * Turns known refusal texts of the server into Italian explanations by searching them for fixed
 * phrases. ConSpiegazione asks Spiegazione for the meaning and puts it before the server's text,
 * or returns that text alone. Spiegazione tries the most specific case first: a named owner found
 * by AltroUtente, then a duplicate work-list key, then a table of phrases. The matching is
 * case-sensitive and depends on the server's exact wording, so a changed phrase there loses its
 * explanation here.
 */
#include "foundation/server/ServerRefusal.h"

#include <initializer_list>

namespace ServerRefusal {

namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool hasAny(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (has(text, p)) return true;
    return false;
}

}  // namespace

// Takes what stands between the bracket after the fixed phrase and the next closing one. In "the
// download is another user's (DEMO)" the phrase starts at 16 and is 16 long, so from is 32, to is
// 36 and the result is "DEMO". A missing closing bracket gives an empty string.
std::string AltroUtente(const std::string& t) {
    static const std::string kOthers = "another user's (";
    const std::size_t at = t.find(kOthers);
    if (at == std::string::npos) return {};
    const std::size_t from = at + kOthers.size(), to = t.find(')', from);
    return to == std::string::npos ? std::string() : t.substr(from, to - from);
}

// The owner test has to come first: a text with a name also contains a phrase of the table below,
// which would give the same refusal without saying whose download it is.
std::string Spiegazione(const std::string& t) {
    // A return row of another user's download or inspection names its owner.
    if (const std::string owner = AltroUtente(t); !owner.empty()) {
        // Only the subject differs between the two cases; without the inspection phrase the
        // refusal is told as one of a download.
        const char* what = has(t, "the inspection is") ? "L'ispezione \xC3\xA8" : "Lo scarico \xC3\xA8";
        return std::string(what) + " dell'utente " + owner + ": il server ne accetta i dati solo da " + owner + ".";
    }
    // A unique key's refusal names the table, as the stand-in and the central database write it.
    if (has(t, "KEBOPLAV") && hasAny(t, {"UNIQUE constraint failed", "ORA-00001"}))
        return "Un altro salvataggio ha gi\xC3\xA0 scritto nella lista di lavorazione una riga con lo stesso "
               "numero (PROG_LAV): il salvataggio non \xC3\xA8 stato applicato. Riprovare: il numero viene "
               "ripreso dal server.";
    // Each other refusal is known by a phrase of the server's own text.
    static const struct {
        // Searched for anywhere in the server's text, so names and numbers around it do not
        // matter.
        const char* phrase;
        const char* meaning;
    } kKnown[] = {
        {"the download is another user's", "Lo scarico \xC3\xA8 di un altro utente: il server non ne accetta i dati."},
        {"the server never issued the download",
         "Il server non ha mai assegnato questo numero di scarico: non ne accetta i dati."},
        {"no inspection of the parcel in a download of the user",
         "Il server non ha nessuna ispezione della particella in uno scarico dell'utente: non ha preso la riga."},
        {"the user may not change this", "L'utente non ha i diritti per questa modifica: il server non l'ha applicata."},
        {"may not add unit documents",
         "L'utente non ha i diritti per aggiungere documenti delle unit\xC3\xA0: il server non ha preso il "
         "documento."},
        {"has a document named", "Il server non ha nessuna unit\xC3\xA0 con questo documento: non l'ha preso."},
        {"already holds another file named",
         "Il server ha gi\xC3\xA0 un altro file con lo stesso nome: non ha preso il documento."},
        {"is served to every user",
         "Il nome del file \xC3\xA8 gi\xC3\xA0 di un documento che il server offre a tutti: non ha preso il "
         "documento."},
        {"The file could not be stored", "Il server non \xC3\xA8 riuscito a conservare il file."},
    };
    // The first entry found wins, so when one text could match two phrases, their order in the
    // table decides.
    for (const auto& k : kKnown)
        if (has(t, k.phrase)) return k.meaning;
    // Empty tells ConSpiegazione that there is nothing to add, and the server's text is shown
    // unchanged.
    return {};
}

std::string ConSpiegazione(const std::string& serverText) {
    const std::string meaning = Spiegazione(serverText);
    // The carriage return puts the server's own words on a line of their own below the
    // explanation.
    return meaning.empty() ? serverText : meaning + "\r" + kRispostaServer + serverText;
}

}  // namespace ServerRefusal
