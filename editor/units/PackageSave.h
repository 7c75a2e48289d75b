#pragma once
// The texts of the work-package save: the statements of the server batch (units closed and
// inserted, address and document staging rows, work-list rows), the aggiorna_terreni block, the
// final names of new documents and the verdict on a transformation-check reply. No widgets and
// no I/O: the workspace's save (frmFltUIUSave.cpp) reads the package and sends what these build.
//
//     packagesave::Valori v;
//     const packagesave::Chiave k = packagesave::Chiave::Di(ParticellaCorrente, v);
//     const std::string d = packagesave::DataSql(stamp);
//     batch.Add(packagesave::ChiudiUiu("KEBOUIU", 101, d, v.letterale(CurrentUser)));  batch.Add(";");
//     if (v.rifiutato()) { MsgBox(SqlLiteral::kMarkRefused, ...); return; }
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/workspace/ParticellaCorrente.h"
#include "platform/core/Variant.h"

namespace packagesave {

// Literals for the batch: a text goes through the one batch-literal helper (quotes doubled, ";"
// as U+00DE); a value that holds U+00DE itself is remembered, so the save can refuse before it
// sends anything.
class Valori {
public:
    // NULL for Null or a text blank after trimming, else the trimmed text as a literal.
    std::string testo(const core::Variant& value);
    // The text as a literal, blanks kept (the parcel key, the user).
    std::string letterale(const std::string& text);
    // NULL for Null, else the number (point as separator).
    static std::string numero(const core::Variant& value);
    bool rifiutato() const { return rifiutato_; }

private:
    bool rifiutato_ = false;
};

// The parcel key of every statement: COD_NAZIONALE, FOGLIO, PARTICELLA, SUB; a parcel without
// sub is the literal ' ', as the load reads it.
struct Chiave {
    std::string cod, foglio, part, sub;  // ready literals
    static Chiave Di(const EstremiCatastali& parcel, Valori& v);
    // "'L682',12,'00101',' '"
    std::string valori() const;
    // "COD_NAZIONALE='L682' AND FOGLIO=12 AND PARTICELLA='00101' AND SUB=' '", with the column
    // names in lower case when asked (the staging tables).
    std::string condizione(bool minuscole = false) const;
};

// TO_DATE('<stamp>','YYYYMMDDHH24MISS')
std::string DataSql(const std::string& stamp);

// A cancelled unit: the open row(s) of `table` (KEBOUIU or KEBOCIVI_UIU) of the unit closed at
// the save time by the user.
std::string ChiudiUiu(const std::string& table, std::int32_t pkidUiu, const std::string& data,
                      const std::string& utente);

// The unit row an inserted or changed unit sends.
struct Unita {
    core::Variant unimm, categoria, classe, consistenza, supCat, millesimi, zona, microzona, rendita, note;
};
std::string InserisciUiu(const Chiave& k, const Unita& u, const std::string& data, const std::string& utente,
                         Valori& v);

// One address of such a unit: its staging insert and the delete that follows it.
struct Indirizzo {
    core::Variant pkidCivi, scala, interno, piano;
};
std::string InserisciIndirizzoAppo(const Chiave& k, const core::Variant& unimm, const Indirizzo& a,
                                   const std::string& data, const std::string& utente, Valori& v);
std::string CancellaIndirizziAppo(const Chiave& k, const core::Variant& unimm, const std::string& data);

// One document sent (STATO above 0): its staging insert and the delete that follows it.
struct Documento {
    core::Variant unimm, nomeFile, progImm, descrizione;
};
std::string InserisciDocumentoAppo(const Chiave& k, const Documento& d, const std::string& data, Valori& v);
std::string CancellaDocumentiAppo(const Chiave& k, const core::Variant& unimm);

// The work-list row of a unit: the update of its open row, or an insert with the next number.
// The update names the unit too, so that it closes the unit's own row and no other.
std::string AggiornaPlav(const Chiave& k, const std::string& adesso, const std::string& datalav,
                         const std::string& utente, std::int32_t idLav, std::int32_t progLav, std::int32_t unimm);
std::string InserisciPlav(const Chiave& k, const std::string& adesso, const std::string& datalav,
                          const std::string& utente, std::int32_t idLav, std::int32_t progLav, std::int32_t unimm);

// "BEGIN aggiorna_terreni(<key>,<date>,<user>)Þ ENDÞ": the two U+00DE are the block's semicolons.
std::string AggiornaTerreni(const Chiave& k, const std::string& data, const std::string& utente);

// One number: the rows of the parcel that a save of `utente` (a literal) stamped `data` (a date
// literal) writes and nothing changes after, its unit rows and work-list rows; at that time
// (`esatto`) or since.
std::string SalvataggioSulServer(const Chiave& k, const std::string& utente, const std::string& data, bool esatto);

// "580_3_1.JPG"
std::string NomeDocumento(std::int32_t sequenza, std::int32_t unimm, std::int32_t progImm);

// The outcome of a transformation-check reply (its lines as read, empty ones included or not).
struct Esito {
    bool completata = false;
    std::string testo;  // the box's text
};
inline constexpr const char* kCompletata = "La trasformazione catastale \xC3\xA8 stata completata";
inline constexpr const char* kErroreServer = "Errore sul server, riprovare.";
inline constexpr const char* kErroreSql = "Errore SQL sul server";
inline constexpr const char* kMadri = "Una o pi\xC3\xB9 madri sono ancora esistenti";
inline constexpr const char* kFiglie = "Una o pi\xC3\xB9 figlie ancora non esistono";
inline constexpr const char* kCollegamento = "Errore di collegamento col server, riprovare.";
// `count`, `largest` and `last` as the line counters of the foundation give them; `lines` the
// non-empty lines. Completion needs every line to be a number and the largest to be 0.
Esito EsitoControllo(std::int32_t count, std::int32_t largest, const std::string& last,
                     const std::vector<std::string>& lines);

// Which of a transformation's mothers "Una o più madri ..." names. A mother is the unit the
// package read under its number (its server key), not whatever unit holds the number now.
struct RigaMadre {
    std::int32_t pkid = 0;  // a row the server holds under the mother's number: open, or the one the package read
    bool aperta = false;
};
struct Letta {
    std::int32_t unimm = 0;  // a unit the package read from the server, as the package holds it now
    bool annullata = false;
};
// When the package read one of the mother's rows, that unit decides: cancelled or given another
// number it is gone, whatever unit the server now holds under the number; kept under it (in a
// new version too) it is valid. A mother the package did not read is valid while the server
// holds an open row of it. `lette` by server key.
bool MadreValida(std::int32_t unimm, const std::vector<RigaMadre>& righe,
                 const std::map<std::int32_t, Letta>& lette);

// The box that ends a save the server took, after any box of the transformation check:
// "Salvataggio completato: 3 unità salvate, 2 documenti inviati, 1 documento in attesa di invio."
// (the documents only when the save had new ones). A document neither sent nor waiting is said
// as not found when the server answered without its file (it has its row and not its file), as
// not checked when the server did not answer the check.
inline constexpr const char* kSalvataggioCompletato = "Salvataggio completato: ";
inline constexpr const char* kNonTrovati = " (il server ne ha la riga ma non il file)";
inline constexpr const char* kNonVerificati = " (il server non ha risposto alla verifica)";
std::string TestoCompletato(std::int32_t unita, std::int32_t inviati, std::int32_t inAttesa, std::int32_t mancanti = 0,
                            std::int32_t nonVerificati = 0);

}  // namespace packagesave
