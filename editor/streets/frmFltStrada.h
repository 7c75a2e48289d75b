#pragma once
// The street search and picker: the streets of one municipality in KEBODSTR at a version date,
// narrowed by part of the name, the type and the unique number. Loaded once, hidden between uses,
// so its municipality, filters and list last. In selection mode (SelezionaStrada = 1) a double
// click hands the street back; a close gives Selezionata = 0.
//
//     street.SelezionaStrada = 1;  street.show(forms::ShowMode::Modal);
//     if (street.Selezionata > 0) use(street.Selezionata, street.Descrizione, street.ComuneStrada, ...);
#include <cstdint>
#include <string>

#include "editor/streets/StepGuide.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListView.h"
#include "platform/localdb/LocalDb.h"

class frmFltStrada : public forms::Form {
public:
    frmFltStrada();

    std::uint8_t SelezionaStrada = 0;
    std::string DataControllo;
    std::uint8_t FiltraDaDisegnare = 0;
    std::int32_t Selezionata = 0;
    std::string Descrizione;  // Prefisso, a blank and Nome
    std::string Prefisso;
    std::string Nome;
    std::string ComuneStrada;
    std::string TipoStrada;
    std::string NumeroStrada;

    // The search of the Find button.
    void cmdFind_Click();
    // The statement the search sends for the current fields.
    std::string SearchSql() const;
    // Fills the list from the rows of the scratch table (after a search reached the server).
    void FillFromScratch();

    StepGuide steps{*this,
                    {"Selezionare un comune e opzionalmente la denominazione parziale della strada (omettendo via, "
                     "piazza, ecc...)",
                     "Premere 'trova strade'", "Selezionarla dall'elenco facendo doppio click"},
                    120, 120, 7440};
    forms::Label lblComu{*this, "lblComu", {.at = {120, 1860, 2280, 255}, .caption = "Comune:"}};
    forms::TextBox txtComu{*this, "txtComu", {.at = {2460, 1830, 4320, 315}, .locked = true}};
    forms::CommandButton cmdComu{*this, "cmdComu", {.at = {6840, 1830, 375, 315}, .caption = "..."}};
    forms::Label lblDesc{*this, "lblDesc", {.at = {120, 2250, 2280, 255}, .caption = "Denominazione:"}};
    forms::TextBox txtDesc{*this, "txtDesc", {.at = {2460, 2220, 4320, 315}, .maxLength = 70}};
    forms::Label lblTipo{*this, "lblTipo", {.at = {120, 2640, 2280, 255}, .caption = "Tipo:"}};
    forms::ComboBox CmbTipoStr{*this, "CmbTipoStr", {.at = {2460, 2610, 3000, 315}}};
    forms::Label lblNumero{*this, "lblNumero", {.at = {120, 3030, 2280, 255}, .caption = "Numero univoco strada:"}};
    forms::TextBox txtNumero{*this, "txtNumero", {.at = {2460, 3000, 1500, 315}}};
    forms::CommandButton cmdFind{*this, "cmdFind", {.at = {5760, 2970, 1800, 375}, .caption = "Trova strade", .isDefault = true}};
    forms::ListView ListaStrade{*this, "ListaStrade", {.at = {120, 3480, 7440, 3600}}};

protected:
    void onLoad() override;
    void onActivate() override;
    void onDeactivate() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;

private:
    void chooseMunicipality();
    void takeMunicipality(const std::string& code);
    void doubleClicked();
    void openScratch();

    localdb::Database scratch_;
    std::string scratchPath_;
    bool showing_ = true;  // the next activation is a show (not a return from the finder)
};
