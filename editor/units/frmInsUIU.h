#pragma once
// The modal editor of one unit of the work package: classification data, note, addresses and
// attached pictures. The caller loads it, sets theDb, PkidUiu (0 for a new unit) and
// UnimmToInsert, calls CaricaDati, shows it modally and reads Salvato and PkidUiu afterwards.
// "Conferma" writes the unit, its addresses (when the list changed) and its documents into the
// package in one transaction; "Annulla" and the close box drop every change.
//
//     frmInsUIU f(streets, numbers, input);
//     f.load();  f.theDb = &db;  f.PkidUiu = pk;  f.CaricaDati(false);
//     f.show(forms::ShowMode::Modal);
//     if (f.Salvato == 1) refresh(f.PkidUiu);
//     f.unload();
#include <cstdint>
#include <string>
#include <vector>

#include "editor/dialogs/frmInput.h"
#include "editor/streets/frmFltCivi.h"
#include "editor/streets/frmFltStrada.h"
#include "foundation/files/CommonDialog.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/ListView.h"
#include "platform/forms/TabStrip.h"
#include "platform/localdb/LocalDb.h"

class frmInsUIU : public forms::Form {
public:
    frmInsUIU(frmFltStrada& streets, frmFltCivi& numbers, frmInput& input);

    static constexpr const char* kNumerico = "Inserire un valore numerico.";
    static constexpr const char* kSalvataggioFallito = "Salvataggio dell'unit\xC3\xA0 non riuscito.";
    static constexpr const char* kCopiaFallita = "Impossibile copiare l'immagine scelta.";
    // After "Il subalterno <n>": another live unit of the parcel has that number.
    static constexpr const char* kSubalternoOccupato = " \xC3\xA8 gi\xC3\xA0 valido sulla particella.";
    // After the address: the unit already has it.
    static constexpr const char* kIndirizzoPresente = " \xC3\xA8 gi\xC3\xA0 collegato all'unit\xC3\xA0.";

    // ---- Members the caller sets and reads.
    localdb::Database* theDb = nullptr;
    std::int32_t PkidUiu = 0;
    std::int32_t UnimmToInsert = 0;
    std::uint8_t Salvato = 0;
    // The three-digit province code of the current parcel, for document names in upload/ and
    // the download request.
    std::string IstatP = "000";
    // The workspace's GIS surface of the parcel; empty when the workspace is not loaded.
    std::function<std::string()> SuperficieParticella;

    void CaricaDati(bool leggisolo);
    // Whether the boxes, the address list or the documents differ from what CaricaDati showed
    // (never in read-only mode). Annulla and the close box ask the workspace's question before
    // they drop such changes.
    bool ModificheNonSalvate() const;
    // Whether saving under `unimm` would give the parcel a second live unit of that number: a new
    // unit, a stored one taking another number, or a cancelled one confirmed again, while another
    // unit not cancelled has it.
    bool SubalternoOccupato(const core::Variant& unimm) const;
    // A whole number in a box (blanks around it allowed; a blank box gives Null); false for any
    // other text.
    static bool NumeroIntero(const std::string& text, core::Variant& value);
    bool SolaLettura() const { return solaLettura_; }
    std::int32_t UltimoProgImm() const { return ultimoProgImm_; }
    const std::vector<std::string>& FileRimossi() const { return fileRimossi_; }

    // ---- Events.
    void cmdSupCat_Click();
    void cmdAnnulla_Click();
    void cmdSave_Click();
    // Addresses.
    void cmdSelStra_Click();
    void cmdGetCIVI_Click();
    void ProponiScalaPianoInterno();
    void cmdInsInd_Click();
    // The input page's address as the refusal names it, when the list already holds it (same
    // house number, staircase, floor and flat) or holds its street's number of the same text
    // under another key; empty otherwise.
    std::string IndirizzoGiaPresente() const;
    void cmdAddCivi_Click();
    void cmdRemCivi_Click();
    // Documents.
    void cmdAddFoto_Click();
    void cmdRemFoto_Click();
    void cmdLoadFoto_Click();
    // Upper-cases `name` in place and fetches the unit document into current/; true when a
    // non-empty file arrived.
    bool ScaricaDocumento(const std::string& istatp, std::string& name);

    // ---- Controls (twips).
    forms::Label lblSub{*this, "lblSub", {.at = {120, 180, 1700, 255}, .caption = "(*) SUBALTERNO"}};
    forms::TextBox txtSub{*this, "txtSub", {.at = {1860, 120, 900, 315}}};
    forms::Label lblSubOld{*this, "lblSubOld", {.at = {2900, 180, 2300, 255}, .caption = "Subalterno Precedente:",
                                                .visible = false}};
    forms::TextBox txtSubOld{*this, "txtSubOld", {.at = {5280, 120, 900, 315}, .locked = true, .visible = false}};
    forms::TabStrip SSTab1{*this,
                           "SSTab1",
                           {.at = {120, 600, 8760, 4200},
                            .tabs = {"Dati di classamento", "Dati localizzazione e note", "Aggiungi indirizzo",
                                     "Documenti allegati"}}};
    // Tab 0.
    forms::Label lblClasse{*this, "lblClasse", {.at = {120, 180, 2400, 255}, .caption = "CLASSE (*)"}};
    forms::TextBox txtClasse{*this, "txtClasse", {.at = {2640, 120, 900, 315}, .maxLength = 2, .limitTypingOnly = true}};
    forms::Label lblCategoria{*this, "lblCategoria", {.at = {120, 570, 2400, 255}, .caption = "CATEGORIA (*)"}};
    forms::ComboBox cmbCategoria{*this, "cmbCategoria", {.at = {2640, 510, 4200, 315}}};
    forms::Label lblConsistenza{*this, "lblConsistenza", {.at = {120, 960, 2400, 255}, .caption = "CONSISTENZA"}};
    forms::TextBox txtConsistenza{*this, "txtConsistenza", {.at = {2640, 900, 1500, 315}}};
    forms::Label lblRendita{*this, "lblRendita", {.at = {120, 1350, 2400, 255}, .caption = "RENDITA"}};
    forms::TextBox txtRendita{*this, "txtRendita", {.at = {2640, 1290, 1500, 315}}};
    forms::Label lblMillesimi{*this, "lblMillesimi",
                              {.at = {120, 1740, 2400, 255}, .caption = "MILLESIMI DI TERRENO (*)"}};
    forms::TextBox txtMillesimi{*this, "txtMillesimi", {.at = {2640, 1680, 1500, 315}}};
    forms::Label lblZona{*this, "lblZona", {.at = {120, 2130, 2400, 255}, .caption = "ZONA"}};
    forms::TextBox txtZona{*this, "txtZona", {.at = {2640, 2070, 600, 315}, .maxLength = 1, .limitTypingOnly = true}};
    forms::Label lblMicrozona{*this, "lblMicrozona", {.at = {120, 2520, 2400, 255}, .caption = "MICROZONA"}};
    forms::TextBox txtMicrozona{*this, "txtMicrozona",
                                {.at = {2640, 2460, 600, 315}, .maxLength = 1, .limitTypingOnly = true}};
    forms::Label lblSupCat{*this, "lblSupCat", {.at = {120, 2910, 2400, 255}, .caption = "Sup. CATASTALE Mq"}};
    forms::TextBox txtSupCat{*this, "txtSupCat", {.at = {2640, 2850, 1500, 315}}};
    forms::CommandButton cmdSupCat{*this, "cmdSupCat", {.at = {4200, 2850, 375, 315}, .caption = "..."}};
    // Tab 1.
    forms::Label lblNote{*this, "lblNote", {.at = {120, 180, 900, 255}, .caption = "NOTE"}};
    forms::TextBox txtNote{*this, "txtNote", {.at = {1080, 120, 7440, 315}, .maxLength = 255, .limitTypingOnly = true}};
    forms::Label lblIndirizzo{*this, "lblIndirizzo", {.at = {120, 570, 1800, 255}, .caption = "INDIRIZZO"}};
    forms::ListView lstCivici{*this, "lstCivici", {.at = {120, 840, 8400, 2400}}};
    forms::CommandButton cmdRemCivi{*this, "cmdRemCivi", {.at = {5520, 3300, 1440, 375}, .caption = "Rimuovi"}};
    forms::CommandButton cmdAddCivi{*this, "cmdAddCivi", {.at = {7080, 3300, 1440, 375}, .caption = "Aggiungi"}};
    // Tab 2.
    forms::Label lblStrada{*this, "lblStrada", {.at = {120, 180, 1200, 255}, .caption = "STRADA"}};
    forms::TextBox txtstrada{*this, "txtstrada", {.at = {1380, 120, 4800, 315}, .locked = true}};
    forms::CommandButton cmdSelStra{*this, "cmdSelStra", {.at = {6240, 120, 375, 315}, .caption = "..."}};
    forms::Label lblCivico{*this, "lblCivico", {.at = {120, 570, 1200, 255}, .caption = "CIVICO"}};
    forms::TextBox txtcivico{*this, "txtcivico", {.at = {1380, 510, 1200, 315}, .locked = true}};
    forms::CommandButton cmdGetCIVI{*this, "cmdGetCIVI", {.at = {2640, 510, 375, 315}, .caption = "..."}};
    forms::Label lblScala{*this, "lblScala", {.at = {120, 960, 1200, 255}, .caption = "SCALA"}};
    // One character, typed or set: the staircase of a new address.
    forms::TextBox txtScala{*this, "txtScala", {.at = {1380, 900, 600, 315}, .maxLength = 1}};
    forms::Label lblPiano{*this, "lblPiano", {.at = {120, 1350, 1200, 255}, .caption = "PIANO"}};
    forms::TextBox txtPiano{*this, "txtPiano", {.at = {1380, 1290, 600, 315}}};
    forms::Label lblInterno{*this, "lblInterno", {.at = {120, 1740, 1200, 255}, .caption = "INTERNO"}};
    forms::TextBox txtInterno{*this, "txtInterno", {.at = {1380, 1680, 600, 315}}};
    forms::CommandButton cmdInsInd{*this, "cmdInsInd",
                                   {.at = {1380, 2280, 2400, 375}, .caption = "<< Aggiungi indirizzo"}};
    // Tab 3.
    forms::ListBox lstDocumenti{*this, "lstDocumenti", {.at = {120, 120, 6840, 3000}}};
    forms::CommandButton cmdLoadFoto{*this, "cmdLoadFoto", {.at = {7080, 120, 1440, 375}, .caption = "Vedi"}};
    forms::CommandButton cmdRemFoto{*this, "cmdRemFoto", {.at = {7080, 600, 1440, 375}, .caption = "Rimuovi"}};
    forms::CommandButton cmdAddFoto{*this, "cmdAddFoto", {.at = {7080, 1080, 1440, 375}, .caption = "Aggiungi"}};
    // Bottom.
    forms::Label lblNumerici{*this, "lblNumerici",
                             {.at = {120, 4920, 5880, 255},
                              .caption = "I campi sottolineati accettano solo valori numerici"}};
    forms::Label lblObbligatori{*this, "lblObbligatori",
                                {.at = {120, 5160, 5880, 255},
                                 .caption = "I campi contrassegnati da * sono obbligatori"}};
    forms::CommandButton cmdSave{*this, "cmdSave", {.at = {6120, 4920, 1320, 375}, .caption = "Conferma", .isDefault = true}};
    forms::CommandButton cmdAnnulla{*this, "cmdAnnulla", {.at = {7560, 4920, 1320, 375}, .caption = "Annulla", .isCancel = true}};
    CommonDialog CommonDialog1;

protected:
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    // Appends an address row with its sub-items.
    void aggiungiRiga(const std::string& prefisso, const std::string& nome, const std::string& civico,
                      const std::string& scala, const std::string& piano, const std::string& interno,
                      const std::string& pkCivi, const std::string& pkStra);
    // The street of the input page: text and tag of txtstrada, prefix and name kept apart.
    void impostaStrada(const std::string& pkStra, const std::string& prefisso, const std::string& nome);
    // The unit's rows written in one transaction; false (rolled back) on a failure.
    bool scrivi();
    // What the person can change, as one text.
    std::string statoModulo() const;
    std::string statoCaricato_;
    bool solaLettura_ = false;
    bool caricando_ = false;  // CaricaDati is filling the boxes
    std::int32_t ContaIndirizzi = 0;  // numbers the address rows: keys "X1", "X2", ...
    std::int32_t ultimoProgImm_ = 0;
    std::vector<std::string> fileRimossi_;
    bool rigaTrovata_ = false;
    std::string prefisso_, nome_;
    frmFltStrada& streets_;
    frmFltCivi& numbers_;
    frmInput& input_;
};
