#pragma once
// The unit workspace "GESTIONE   U I U": the work package uiu.mdb (one parcel's units, addresses,
// documents, work-list rows and pending transformations, loaded from the server at the version
// date of the version strip), the unit list with its change markers, the add, modify, view and
// cancel commands, the summary box with its checks (addresses, land thousandths, unique flat
// numbers), the streets of the live units and the drawing of the pending transformation.
//
// The shell makes it an MDI child beside the parcel stack and sets its hooks: the version
// strip's date and work list, the unit editor, the transformation menu, the document list and the
// save. The stack's "corr" calls ImpostaEstremiCorrent after setting ParticellaCorrente.
//
//     UnitWorkspace().VersionDate = [] { return strip.GetDataImpostata(); };
//     UnitWorkspace().load();                       // its first activation opens the package
//     UnitWorkspace().ImpostaEstremiCorrent();      // loads ParticellaCorrente
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QIcon>
#include <QPoint>

#include "editor/units/Documents.h"
#include "editor/units/TransformationLayout.h"
#include "editor/units/WorkJournal.h"
#include "editor/workspace/ParticellaCorrente.h"
#include "platform/forms/ClickLabel.h"
#include "platform/forms/ControlArray.h"
#include "platform/forms/Controls.h"
#include "platform/forms/DrawingBox.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/localdb/LocalDb.h"

class frmFltUIU : public forms::Form {
public:
    frmFltUIU();

    static constexpr const char* kOfficialVersion = "99991231000000";

    // ---- Hooks the shell sets.
    // The version strip's date (YYYYMMDDHHNNSS; "99991231000000" is the official version) and
    // selected work list (0: none).
    std::function<std::string()> VersionDate = [] { return std::string(kOfficialVersion); };
    std::function<std::int32_t()> WorkListId = [] { return std::int32_t{0}; };
    // The modal unit editor on the package: unit 0 for a new one, the unit number a transformation
    // proposes (0: none); what it reports after closing.
    struct EsitoEditor {
        std::uint8_t Salvato = 0;
        std::int32_t PkidUiu = 0;
    };
    std::function<EsitoEditor(localdb::Database& theDb, std::int32_t PkidUiu, std::int32_t UnimmToInsert,
                              bool readOnly)>
        EditorUiu;
    // The transformation menu at a screen position, the transformation's document files (download
    // flag) and the save button.
    std::function<void(const QPoint& screen)> MenuLavorazione;
    std::function<void(std::uint8_t download)> CaricaDocumentazione;
    std::function<void()> SalvaNuovaSituazione;

    // ---- The work package.
    localdb::Database DbUiu;
    std::uint8_t DbUiuAperto = 0;
    std::uint8_t Modificabile = 0;
    std::int32_t AnomalieBloccanti = 0;
    std::int32_t IdTrasfCorrente = 0;
    // The work list the package was loaded with (0: none); its rows are the ones the save writes.
    std::int32_t IdLavPacchetto = 0;

    // Opens uiu.mdb in the temp folder, or creates it with its ten tables and the categories read
    // from the server; sets DbUiuAperto on success.
    void ApriDbUiu();
    // Loads ParticellaCorrente at the version date and refreshes the window. With unsaved changes
    // in the package it asks first (unless `askUnsaved` is false, as after a save); after No the
    // package stays and ParticellaCorrente names its parcel again.
    void ImpostaEstremiCorrent(bool askUnsaved = true);
    static constexpr const char* kModificheNonSalvate = "Le modifiche non salvate andranno perse. Continuare?";
    // Whether the package holds changes not yet sent: a unit marked, or a new document.
    bool ModificheNonSalvate();
    // True when the package may be dropped: nothing unsaved, or the person answered Yes to the
    // question. The shell asks it before the run ends.
    bool LasciaPacchetto();

    // ---- The folder of the signed-in user's records outside the temp folder every start and
    // end empties: <DataFolder>/pacchetto/utenti/<USER> (the name in capitals, other characters
    // than letters, digits, "_" and "-" as %XX). Each clerk of the machine has the kept package,
    // the documents waiting and the batch in flight there, never another's. What the shared
    // <DataFolder>/pacchetto of an earlier version holds goes, at the first open, to the user of
    // its batch in flight, or to the user who opens it first.
    static std::filesystem::path CartellaUtente();
    // ---- The kept package: while the package holds unsaved changes a copy of it (with its
    // parcel, work list, parcel area and time, an id of its own, and its new documents) lives in
    // the user's folder (the journal, WorkJournal.h). The first load of a later run at the
    // official version offers it back (kRiprendi). A copy a batch was made from names the batch's
    // request id: when the batch's record is gone the server is asked by that id (or the rows of
    // the batch's save time); a batch it holds gets its tail once and the copy is set aside and
    // said (kConservatoAccantonato); an unanswered question leaves the copy in place and the load
    // read-only (kConservatoNonVerificato). A save, or the person's Yes to losing the changes,
    // removes it.
    static constexpr const char* kRiprendi = "Riprendere le modifiche non salvate?";
    static constexpr const char* kNonRipreso = "Impossibile riprendere le modifiche non salvate.";
    // A kept package's documents taken back with it that cannot be copied into the temp folder:
    // the package in hand lacks them, and its next copy would drop them from the kept one.
    static constexpr const char* kDocumentiNonRipresi =
        "I documenti nuovi delle modifiche riprese non si sono potuti copiare nella cartella temporanea: ";
    static std::filesystem::path PacchettoConservato();
    // A copy an earlier version kept filed documents by the unit's number: those it cannot give to
    // one unit of the number are not sent; the box names them, and the new ones' files stay in
    // the user's pacchetto folder, non_attribuiti (kConservatiIn) for the person to add again.
    static constexpr const char* kNonAttribuiti =
        "Le modifiche riprese sono di una versione precedente del programma, che non indica a quale unit\xC3\xA0 "
        "appartengono questi documenti: non saranno inviati.";
    static constexpr const char* kConservatiIn = "I documenti nuovi sono conservati in ";
    static constexpr const char* kNonConservati = "I documenti nuovi non si sono potuti conservare.";
    static std::filesystem::path DocumentiNonAttribuiti();
    // The kept package's new documents, under their names in current/.
    static std::filesystem::path DocumentiConservati();
    static constexpr const char* kConservatoAccantonato =
        " non sono riproposte: il server ha gi\xC3\xA0 il salvataggio fatto con esse. Sono conservate in ";
    static constexpr const char* kConservatoAccantonatoPrecedente =
        " non sono riproposte: il server ha un salvataggio della particella fatto da questo utente dopo di esse "
        "(quello di queste modifiche o uno successivo). Sono conservate in ";
    static constexpr const char* kConservatoNonAccantonato =
        " non sono riproposte: il server ha gi\xC3\xA0 il salvataggio fatto con esse. Non si sono potute mettere "
        "da parte e restano, in sola lettura, in ";
    static constexpr const char* kConservatoNonVerificato =
        " non si sono potute verificare: il server non ha risposto. Restano conservate e la particella \xC3\xA8 "
        "caricata in sola lettura; il prossimo caricamento lo chieder\xC3\xA0 di nuovo. Sono in ";
    // A kept copy that cannot be read: set aside, or left in place when even that fails.
    static constexpr const char* kConservatoIlleggibile =
        "Le modifiche non salvate conservate da un'esecuzione precedente non sono leggibili: sono messe da parte in ";
    static constexpr const char* kConservatoIlleggibileFermo =
        "Le modifiche non salvate conservate da un'esecuzione precedente non sono leggibili e non si sono potute "
        "mettere da parte: restano, in sola lettura, in ";
    // A copy of the package that cannot be made: no change until one can be (the save stays open).
    static constexpr const char* kConservazioneFallita =
        "Le modifiche non si sono potute conservare fuori dalla cartella temporanea: ";
    static constexpr const char* kConservazioneFallitaSeguito =
        ".\rSalvare con \"SALVA NUOVA SITUAZIONE\": fino ad allora non si possono fare altre modifiche.";
    // After a change of the package: the copy made anew, or removed once nothing is unsaved.
    void ConservaPacchetto();
    void EliminaConservato();
    // ---- Documents waiting for the server: a saved document the server has not taken is kept, as
    // a copy under the name it is sent under, in the user's folder, attesa/ (outside the temp
    // folder, and outliving the kept package) until the server takes it. The first load of a
    // later run puts the copies back in upload/ and sends them.
    static std::filesystem::path DocumentiInAttesa();
    static constexpr const char* kAttesaNonConservata =
        "Documenti in attesa di invio non conservati fuori dalla cartella temporanea: chiudendo il "
        "programma andranno persi se non sono inviati prima.";
    // After a send of `provati`: the copies of those sent go, those of the ones left are made. A
    // copy that cannot be made is said in a box, unless `quiet` (a send that follows says it).
    static void AggiornaAttesa(const std::vector<documents::InCoda>& provati,
                               const std::vector<documents::InCoda>& rimasti, bool quiet = false);
    // The kept copies back in upload/, then everything upload/ holds sent; those the server
    // takes stop waiting. The names the server took.
    std::vector<std::string> RiprendiAttesa();
    // The server reads of a load, in order: the statement, its number of columns and the package
    // table it fills (empty for the parcel area, read into the transit file).
    struct Lettura {
        std::string sql;
        std::int32_t columns;
        std::string table;
    };
    static std::vector<Lettura> LettureParticella(const EstremiCatastali& parcel, const std::string& date,
                                                  std::int32_t idLav);

    void ScriviRigaUiu(const localdb::Recordset& rs);
    // One row per unit of the package, in unit-number order.
    void RiempiListaUiu();
    void AggiornaRigaUiu(std::int32_t PkidUiu);
    static std::string TestoOperazione(const core::Variant& operazione);
    void RimuoviUiu(std::int32_t PkidUiu, std::uint8_t& skip);
    void ControlliRiassuntivi();
    forms::ListItem& RigaControlloInterni();
    // 0 unique, 1 the check failed, 2 conflicts (the units are bold in the list).
    std::int32_t VerificaInterni();
    // Runs the check and shows its outcome in the summary box; its result.
    std::int32_t MostraEsitoInterni();
    // SinceLoadCheck on the package: the units another clerk changed or added under a number it sends
    // since the load ("l'unità 1 è stata modificata da ROSSI"); empty when none,
    // nothing when the server could not be asked (its box shown).
    std::optional<std::string> CambiateDopoIlCaricamento();
    // Whether the save may go on: false after the box that says which units changed on the
    // server and by whom (Yes loads the parcel again), or that the server could not be asked.
    // Asked after the flat check, whose outcome it replaces then.
    bool PacchettoAggiornato();
    void disegna_lavorazione();

    // ---- The save "SALVA NUOVA SITUAZIONE": the package's changes as one server batch, then
    // aggiorna_terreni, the transformation check, the new documents to upload/ and the reload.
    // The package changes only when the batch succeeded.
    static constexpr const char* kNotOfficial = "Impostare una particella corrente alla versione ufficiale!";
    static constexpr const char* kSalvataggioFallito = "Salvataggio fallito, riprovare!";
    static constexpr const char* kVerificaBox = "Proma verificare il box:\r 'C O N T R O L L I   R I A S S U N T I V I'";
    static constexpr const char* kIndirizziNonUnivoci =
        "Verificare l'univocit\xC3\xA0 degli indirizzi indicati:\rSTRADA,CIVICO,SCALA,PIANO,INTERNO\rLe UIU che "
        "presentano l'anomalia sono state evidenziate in grassetto";
    static constexpr const char* kInterniNonControllati = "Impossibile controllare gli interni, riprovare";
    static constexpr const char* kCambiataSulServer =
        "Salvataggio non eseguito: dopo il caricamento della particella, sul server ";
    static constexpr const char* kCaricareDiNuovo =
        "Caricare di nuovo la particella? Le modifiche non salvate andranno perse.";
    static constexpr const char* kDocumentoMancante = "Documento non trovato: ";
    static constexpr const char* kDocumentoNonSpostato = "Documento non spostato nella cartella upload: ";
    void cmdSave_Click();
    // The work-list statement of one unit (without its ";"): the update of its open PLAV row, or
    // an insert with `maxprog` raised by one. A stored unit's open row is the one of the number it
    // has on the server (`numeroServer`, 0 for a new unit), whatever number it takes. A new unit
    // whose number a stored unit had (`rigaAltrui`) leaves that unit's open row alone.
    std::string InserisciInPlav(std::int32_t unimm, std::int32_t& maxprog, const std::string& Adesso,
                                const std::string& datalav, std::int32_t numeroServer = 0, bool rigaAltrui = false);
    // The read of the largest PROG_LAV the parcel has on the server in work list `idLav` (0: the
    // rows outside any list); every save numbers its new rows after it.
    static std::string UltimoProgLav(const EstremiCatastali& parcel, std::int32_t idLav);
    // The read of the numbers the server holds for the stored units sent ("PKID_UIU,UNIMM" rows).
    static std::string NumeriServer(const std::vector<std::int32_t>& pkidUiu);

    // ---- A batch whose outcome is not known (no answer came back whole, or the run ended while
    // it was on its way): its request id, text and aggiorna_terreni block, the units it sends and
    // its new documents, kept in the user's folder, invio/, from before the first send (the
    // documents under the names they go out under). The next save, load or start asks the server
    // about it by its id before anything else; only the server's answer settles it.
    using InvioSospeso = workjournal::Lotto;
    // The server keys of the rows a batch of the package closes: its units cancelled or changed.
    static std::vector<std::int32_t> ChiaviChiuse(localdb::Database& db);
    // The unit numbers of the rows a batch of the package writes: its units new or changed.
    static std::vector<std::int32_t> NumeriScritti(localdb::Database& db);
    static constexpr const char* kEsitoIgnoto =
        "Il server non ha confermato il salvataggio: la risposta non \xC3\xA8 arrivata.\rPremere di nuovo "
        "\"SALVA NUOVA SITUAZIONE\" per chiedere al server se l'ha ricevuto; fino ad allora le modifiche "
        "restano come sono.";
    // The same at a load (or a reload) that asked first and got no answer: it stopped.
    static constexpr const char* kEsitoIgnotoAlCaricamento =
        "Il server non ha confermato il salvataggio precedente: la risposta non \xC3\xA8 arrivata.\rLa particella "
        "non \xC3\xA8 stata caricata e le modifiche restano come sono: il prossimo caricamento chieder\xC3\xA0 di "
        "nuovo al server se l'ha ricevuto.";
    static constexpr const char* kEsitoAlProssimoAvvio =
        "Il server non ha confermato il salvataggio: la risposta non \xC3\xA8 arrivata.\rLe modifiche restano "
        "conservate: alla prossima apertura il programma chieder\xC3\xA0 di nuovo al server se l'ha ricevuto.";
    static constexpr const char* kInvioInSospeso =
        "Il salvataggio precedente attende la conferma del server: premere \"SALVA NUOVA SITUAZIONE\".";
    // A record of a batch in flight that is not there while its documents are, that cannot be
    // read, or that names another user: set aside whole (accantonati/ of the user's folder).
    static constexpr const char* kInvioAccantonato =
        "La registrazione di un salvataggio precedente non \xC3\xA8 leggibile o manca: non si sa se il server "
        "l'abbia ricevuto. Quanto ne resta \xC3\xA8 conservato in ";
    static constexpr const char* kInvioAccantonatoSeguito =
        ". I suoi documenti saranno inviati se il server ne ha le righe; le modifiche conservate saranno "
        "riproposte solo se il server non le ha.";
    // The server took the batch, a document could not wait yet, and the record could not say so.
    static constexpr const char* kInvioNonSegnato =
        "Il server ha ricevuto il salvataggio, ma non si \xC3\xA8 potuto registrarlo in ";
    static constexpr const char* kModificheSospese =
        ": fino alla prossima apertura del programma non si possono fare modifiche n\xC3\xA9 salvare, perch\xC3\xA9 "
        "andrebbero perse.";
    static constexpr const char* kInvioPrecedente =
        "vi restano i documenti o la registrazione di un salvataggio precedente, che non si possono ancora "
        "mettere in attesa o leggere";
    static constexpr const char* kSalvataggioRicevuto = "Il server ha ricevuto il salvataggio del ";
    // A settled batch whose record, or the mark that it is settled, could not be written or removed.
    static constexpr const char* kNonRegistrato =
        "Il server ha ricevuto il salvataggio, ma il suo esito non si \xC3\xA8 potuto registrare: ";
    static constexpr const char* kConservatoNonRimosso =
        "Le modifiche conservate non si sono potute rimuovere: ";
    static constexpr const char* kInvioPrecedenteNonRimosso =
        "La registrazione di un salvataggio che il server non ha ricevuto non si \xC3\xA8 potuta rimuovere: ";
    static constexpr const char* kNonRimosso =
        "Il server ha ricevuto il salvataggio, ma la sua registrazione non si \xC3\xA8 potuta rimuovere: ";
    // A record that cannot be read and cannot be set aside either.
    static constexpr const char* kInvioNonAccantonato =
        "La registrazione di un salvataggio precedente non \xC3\xA8 leggibile e non si \xC3\xA8 potuta mettere da "
        "parte: resta in ";
    static constexpr const char* kInvioNonConservato =
        "Il salvataggio non \xC3\xA8 stato inviato: non si \xC3\xA8 potuto registrare prima dell'invio in ";
    static std::filesystem::path CartellaInvio();
    // The server keys of the unit rows this clerk's settled batches closed or wrote, as the
    // journal keeps them: his own work, whoever the server names on a row (the since-load
    // check's own keys, such as the other half of a transformation saved parcel by parcel).
    static std::vector<std::int32_t> ChiaviProprie();
    // The unit keys the transit file holds, one a line, in order (a line without one left out).
    static std::vector<std::int32_t> ChiaviDelTransito();
    static std::filesystem::path CartelleAccantonate();
    const std::optional<InvioSospeso>& InvioInCorso() const { return invio_; }
    // Asks the server whether the pending transformation is complete; with Msg 1 failures are
    // shown too. The completion box is shown whatever Msg is.
    void CheckIfFinished(std::uint8_t Msg);
    // The same for the transformation `idTrasf` (a batch's, settled later).
    void controllaTrasformazione(std::int32_t idTrasf, std::uint8_t Msg);
    // Follows "Una o più madri sono ancora esistenti": the mothers still valid on the server.
    static constexpr const char* kMadriValide = "\rMadri ancora valide: ";
    // ... or, when none is, the mothers whose number another unit holds on the server.
    static constexpr const char* kNumeroMadreOccupato = "\rNumeri di madri tenuti da un'altra unit\xC3\xA0 sul server: ";
    // Follows "Una o più figlie ancora non esistono": the daughters the server holds no open unit of.
    static constexpr const char* kFiglieMancanti = "\rFiglie non ancora esistenti: ";

    // ---- Execution of the pending transformation (IdTrasfCorrente), on the package only.
    static constexpr const char* kNessunaLavorazione = "Nessuna lavorazione da eseguire!";
    static constexpr const char* kEsecuzioneFallita = "Esecuzione della lavorazione non riuscita.";
    // By kind: 0 split, 1 merge, 2 to 4 the unit editor, 6 change of parcel, 5 and others nothing.
    void EseguiLavorazione();
    void EseguiAccorpamento();

    // Events.
    void cmdAggiungi_Click();
    void cmdModifica_Click();
    void cmdRimuovi_Click();
    void ListaUIU_DblClick();
    void ListaUIU_ColumnClick(int column);
    void lblOperazione_Click();

    // The fifteen resize steps for the inner size (twips); a step that would give a negative
    // size is left out and the others still run.
    void Dispone(int width, int height);

    // The number of parcel boxes the last drawing made.
    std::int32_t BoxesDrawn() const { return boxesDrawn_; }

    // ---- Controls (twips).
    forms::DrawingBox pictInfoComu{*this, "pictInfoComu", {.at = {60, 60, 9495, 810}, .backColor = 0xE0E0E0}};
    forms::Label lblComune{*this, "lblComune", {.at = {60, 45, 3555, 195}, .caption = "COMUNE: ", .tag = "COMUNE: "}};
    forms::Label lblfoglio{*this, "lblfoglio", {.at = {4200, 60, 1395, 195}, .caption = "FOGLIO:", .tag = "FOGLIO: "}};
    forms::Label pictInfoPart{*this, "pictInfoPart", {.at = {5820, 30, 240, 240}}};
    forms::Label lblParticella{
        *this, "lblParticella", {.at = {6120, 60, 2355, 195}, .caption = "PARTICELLA:", .tag = "PARTICELLA: "}};
    forms::Label Label8{*this, "Label8", {.at = {60, 420, 2655, 255}, .caption = "SUPERFICIE GIS PARTICELLA:"}};
    forms::TextBox txtSupPart{*this, "txtSupPart", {.at = {2760, 360, 1695, 315}, .locked = true}};
    forms::Label Label10{*this, "Label10", {.at = {4560, 420, 375, 255}, .caption = "Mq"}};
    forms::CommandButton cmdAggiungi{*this, "cmdAggiungi", {.at = {60, 960, 1995, 375}, .caption = "NUOVA    U I U"}};
    forms::CommandButton cmdRimuovi{*this, "cmdRimuovi", {.at = {2100, 960, 1995, 375}, .caption = "CANCELLA   U I U"}};
    forms::CommandButton cmdModifica{*this, "cmdModifica", {.at = {60, 1380, 1995, 375}, .caption = "MODIFICA   U I U"}};
    forms::DrawingBox pictOperation{
        *this, "pictOperation", {.at = {60, 1800, 4035, 2895}, .backColor = 0xFFFFFF, .foreColor = kWindowText}};
    forms::ClickLabel lblOperazione{*this, "lblOperazione",
                                    {.at = {60, 60, 3855, 255}, .caption = TransformationLayout::kNoTransformation,
                                     .foreColor = 0x000000, .backColor = 0xFFC0C0}};
    forms::ControlArray<forms::Label> lblPart{*this, "lblPart", 1, [](int) {
        return forms::LabelDesign{.at = {60, 360, 1215, 255}, .foreColor = 0x000000, .backColor = 0xFFC0C0,
                                  .visible = false};
    }};
    forms::Label lblfiles{*this, "lblfiles", {.at = {60, 4740, 4035, 255}, .caption = "FILES RELATIVI ALLA LAVORAZIONE",
                                              .foreColor = 0x000000, .backColor = 0xC0C0C0}};
    forms::ListBox lstFiles{*this, "lstFiles", {.at = {60, 4920, 4035, 840}}};
    forms::CommandButton cmdSave{*this, "cmdSave", {.at = {60, 5700, 4035, 435}, .caption = "SALVA NUOVA SITUAZIONE"}};
    forms::ListView ListaUIU{*this, "ListaUIU", {.at = {4140, 960, 5415, 4575}}};
    forms::Label lblStrCivi{*this, "lblStrCivi",
                            {.at = {60, 6060, 5175, 255}, .caption = "S T R A D E   E   C I V I C I   C O I N V O L T I",
                             .foreColor = 0x000000, .backColor = 0xC0C0C0}};
    forms::ListView lstStradeCivici{*this, "lstStradeCivici", {.at = {60, 6360, 5175, 1455}}};
    forms::ClickLabel lblCtrlAgg{*this, "lblCtrlAgg",
                                 {.at = {5340, 6060, 4215, 255}, .caption = "C O N T R O L L I   R I A S S U N T I V I",
                                  .foreColor = 0x000000, .backColor = 0xC0C0C0}};
    forms::ListView lstCtrl{*this, "lstCtrl", {.at = {5340, 6360, 4215, 1455}}};

    // ImageList1: 1 check passed, 2 warning.
    static QIcon Immagine(int number);

protected:
    void onLoad() override;
    void onActivate() override;
    void onResize() override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    static constexpr std::int32_t kWindowText = static_cast<std::int32_t>(0x80000008u);
    // A summary row's image (0 keeps the one it has) and text, the row added when missing.
    void setCtrlRow(const std::string& key, int image, const std::string& text);
    // False, after saying so, while the package is read-only or a save of it waits for the
    // server's answer.
    bool modificabile();
    // The selected unit for a command that changes it; 0 after the refusal.
    std::int32_t unitaScelta();
    // The unit editor on a unit (0: a new one); its saved unit's row and the summary follow.
    void modificaUnita(std::int32_t PkidUiu);
    void clearBold();
    // Empties the five tables one load fills.
    void svuotaPacchetto();
    // A package kept by an earlier version of the program gets the columns added since; the
    // documents whose unit it cannot tell are taken out of it and returned.
    struct DocumentoSenzaUnita {
        std::int32_t unimm = 0;
        std::string nome;
        bool nuovo = false;  // added in the package: its file is only in the kept copy's current/
    };
    std::vector<DocumentoSenzaUnita> completaPacchetto();
    // Those documents named in a box, the new ones' files set aside in DocumentiNonAttribuiti().
    void mettiDaParte(const std::vector<DocumentoSenzaUnita>& senza);
    // The load's reads, in order; false at the first that fails.
    bool leggiParticella(const std::string& date);
    void removeBoxes();
    std::int32_t boxesDrawn_ = 0;
    // The parcel the package was loaded for.
    EstremiCatastali particellaPacchetto_;
    // The parcel a load that stopped on an unsettled batch was asked for.
    EstremiCatastali particellaChiesta_;
    // The labels of the package's parcel.
    void mostraParticella(const EstremiCatastali& p);
    // A kept package found when the package was opened and not yet offered back.
    using Conservato = workjournal::Conservato;
    std::optional<Conservato> daRiprendere_;
    // Why a kept package not yet offered keeps this run read-only (its box's text), empty when none.
    std::string conservatoFermo_;
    // Why the last copy of the package could not be made; no change until one is.
    std::string conservaFallita_;
    // Whether the server holds the kept copy's batch; nothing when it could not be asked.
    std::optional<bool> conservatoSulServer(const Conservato& c);
    // The tail of the kept copy's batch, once per batch (the journal's settled ids).
    void concludiConservato(const Conservato& c);
    // The tail of every save the server took (invioPreso done): aggiorna_terreni, the
    // transformation check, the new documents to the server, the reload (or, before a load, the
    // package emptied) and the closing box. `ripreso`: a batch of an earlier click or run, whose
    // documents wait in attesa/ and whose box says when it was saved.
    void concludiSalvataggio(const InvioSospeso& invio, bool ripreso, bool ricarica);
    // The batch in flight (frmFltUIUInvio.cpp).
    std::optional<InvioSospeso> invio_;
    // Fermato: not on the server, and the check before sending it again stopped it (its box shown).
    enum class Saldo { Preso, Rifiutato, Ignoto, Fermato };
    // Whether a failed send's result says the batch is not on the server (the server's own
    // failure code, or a request that never left); any other leaves its outcome unknown.
    static bool NonApplicato(std::int32_t rc);
    // Whether the server holds a batch whose id it does not know: the rows of its save time and
    // user are there, none of the unit rows it closes (`chiuse`) is still open and each number it
    // writes (`numeri`) has a row of that time and user; another workstation's save in the same
    // second leaves those apart. Nothing when a read failed.
    static std::optional<bool> lottoSulServer(const EstremiCatastali& parcel, const std::string& user,
                                              const std::string& stamp, const std::vector<std::int32_t>& chiuse,
                                              const std::vector<std::int32_t>& numeri);
    // The server's own rows say whether `user` saved the parcel at `stamp` (esatto) or since;
    // nothing when the read failed (its box shown).
    static std::optional<bool> salvatoSulServer(const EstremiCatastali& parcel, const std::string& user,
                                                const std::string& stamp, bool esatto);
    // The box that says why nothing may change or be saved for the rest of the run (a record of
    // the journal that could not be written or removed), empty when nothing stops the work.
    std::string bloccato_;
    void blocca(const std::string& testo);
    // The batch's documents after the server took it: the names the server took now (`presi`)
    // and those it held already are sent, those in attesa/ or invio/ wait, the others are missing,
    // or not checked when the server did not answer.
    struct ContoDocumenti {
        std::int32_t inviati = 0, inAttesa = 0, mancanti = 0, nonVerificati = 0;
    };
    ContoDocumenti contaDocumenti(const InvioSospeso& invio, const std::vector<std::string>& presi);
    // A record set aside: its folder moved whole to CartelleAccantonate() and said in a box.
    void accantona();
    // The kept package moved to a new set-aside folder; empty, with `why`, when it stays in place.
    std::filesystem::path accantonaConservato(std::string& why);
    // Set-aside documents whose rows the server holds go to attesa/ (once a run).
    void riprendiAccantonati();
    bool accantonatiDaVedere_ = false;
    // Written to disk (documents first), then held in invio_; why it could not be written, empty
    // when it was (the batch must then not go: an answer lost would leave it unknown to the next run).
    std::string conservaInvio(InvioSospeso invio);
    void eliminaInvio();
    // Whether the changes invio_ was made of are here to be sent again: the kept copy of an earlier
    // run that names it, or this run's package still holding unsaved changes.
    bool modificheDelLottoPresenti();
    // What an earlier run left in flight, when the package is opened.
    void leggiInvio();
    // Whether the server holds invio_'s batch, asked by its id (nothing applied); an id the server
    // does not know is settled by the server's rows. A batch they show absent is sent again, under
    // its id, only when `reinvia` (the save's button, with the package it was made of) and after
    // the check of the units changed since the load (PacchettoAggiornato); else it is Rifiutato.
    Saldo saldaInvio(bool reinvia);
    // The server has invio_'s batch: its documents wait outside the temp folder under their new
    // names, the kept package and the record of the batch go. invio_ stays for the caller.
    // False when neither the settled mark nor the record's removal could be written: the next
    // start settles the batch again, so its tail (concludiSalvataggio) waits for that start.
    bool invioPreso();
    // The box of a settled batch whose id could not go into the journal's ledger (`segno` names it).
    static void nonRegistrato(const std::string& segno);
    // The server keys of the rows `invio`'s batch closed or wrote, read back by its save time and
    // user; none when the read fails.
    static std::vector<std::int32_t> chiaviDelLotto(const InvioSospeso& invio);
    // The batch's new documents put in attesa; false when one could be neither moved nor copied.
    bool mettiInAttesa(const InvioSospeso& invio);
    // A batch in flight settled, for the save's button and the loads alike: Fermo, after saying so
    // with `seIgnoto`, when the server still gives no answer (the package stays as it is); Libero
    // when there is none or the server refused it (its changes are as unsaved as they look);
    // Concluso when the server holds it and its tail has run (concludiSalvataggio).
    enum class Saldato { Libero, Fermo, Concluso };
    Saldato saldaInvioPendente(const char* seIgnoto, bool ricarica, bool reinvia);
    // Before a load or the run's end: false when the batch stays unsettled.
    bool saldaPrimaDelCaricamento(const char* seIgnoto = kEsitoIgnotoAlCaricamento);
    // Documents of an earlier run wait for the server: the next load sends them.
    bool attesaDaInviare_ = false;
    void leggiConservato();
    // The parcel of a kept record's LIVELLO, ISTATP, COD_NAZIONALE, FOGLIO, PARTICELLA and SUB.
    static EstremiCatastali particellaDi(const localdb::Recordset& rs);
    // Asks about daRiprendere_ (once): Yes puts the kept package back in place and returns true;
    // No removes it.
    bool riprendiConservato();
    // The kept package's documents copied into current/; one that cannot be stops changes
    // (kDocumentiNonRipresi) so that no copy of the package drops it from the kept one.
    void ripristinaDocumenti();
    // Documents whose move to upload/ failed after a save: the loads of the run leave them in
    // current/.
    std::vector<std::string> daConservare_;
    // Those documents with the names the server gets them under; each later save moves them to
    // upload/ again, and sends them from where they are.
    std::vector<documents::InCoda> inAttesa_;
    // kMadriValide and the transformation's mothers still valid, "120 (2)" each: a mother the
    // package read is that unit (packagesave::MadreValida), whatever unit took its number; empty
    // when none is found or the read fails.
    std::string madriEsistenti(std::int32_t idTrasf);
    // kFiglieMancanti and the transformation's daughters of which the server holds no open unit,
    // "122 (3)" each; empty when none is found or the read fails.
    std::string figlieMancanti(std::int32_t idTrasf);
    // What follows the check's box for its largest line: the mothers (1), the daughters (2), or nothing.
    std::string unitaDelControllo(std::int32_t idTrasf, std::int32_t largest);
    // One side ("MADRE" or "FIGLIA") of a transformation's units: the package's FRAZ rows, or the
    // server's when the package holds none; codNazionale and foglio are the transformation's.
    struct UnitaTrasformazione {
        struct Unita {
            std::string part, sub;
            std::int32_t unimm = 0;
        };
        std::vector<Unita> unita;
        std::string codNazionale;
        std::int32_t foglio = 0;
        // The units as a server condition: "(PARTICELLA=... AND SUB=... AND UNIMM=...) OR ...".
        std::string condizione() const;
    };
    UnitaTrasformazione unitaTrasformazione(std::int32_t idTrasf, const std::string& lato);
    // Execution (frmFltUIURun.cpp).
    void EseguiFrazionamento();
    void eseguiConEditor(int kind);
    void eseguiCambioParticella();
    // Runs `work` in one local transaction; a failure rolls back, rebuilds the list from the
    // package and says so. False after a failure.
    bool inTransazione(const std::function<void()>& work);
    // The current parcel's unit with that number (0: none).
    std::int32_t unitaParticella(std::int32_t unimm);
};

// The one unit workspace of the run, created on first use.
frmFltUIU& UnitWorkspace();
