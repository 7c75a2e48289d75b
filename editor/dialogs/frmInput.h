#pragma once
// The modal dialog for one value: a text, an integer or a real number under a prompt, tested
// against a minimum and a maximum. While the person types it proposes earlier values from a
// history in <TempFolder>/defval.mdb (one seek on index RICERCA per change), and it lists the
// values accepted in this run for reuse. Loaded once, hidden between uses.
//
//     frmInput& f = ...;  f.SetParameters("Particella", 1, 0, 70);
//     f.show(forms::ShowMode::Modal);
//     if (f.aborted == 0) use(f.txtInserito.text());
#include <cstdint>
#include <string>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/ListBox.h"
#include "platform/forms/PictureButton.h"
#include "platform/localdb/LocalDb.h"

class frmInput : public forms::Form {
public:
    frmInput();

    void SetParameters(const std::string& txt, std::uint8_t t, std::int32_t lmin, std::int32_t lmax);

    std::uint8_t TipoInput = 1;
    std::int32_t LimiteMinimo = 0;
    std::int32_t LimiteMassimo = 0;
    std::uint8_t aborted = 1;

    // The index the next accepted value gets in the history.
    std::int32_t nextIndex() const { return nextIndex_; }

    forms::Label lblShow{*this, "lblShow", {.at = {120, 120, 6855, 285}, .backColor = 0xE0E0E0}};
    forms::TextBox txtInserito{*this, "txtInserito", {.at = {120, 480, 5900, 315}}};
    forms::CommandButton cmdOk{*this, "cmdOk", {.at = {6120, 480, 855, 315}, .caption = "Ok", .isDefault = true}};
    forms::Label lblConsentiti{*this, "lblConsentiti", {.at = {120, 840, 6400, 210}}};
    forms::PictureButton VediPrec;
    forms::ListBox ListaValues{*this, "ListaValues", {.at = {120, 1080, 6855, 1380}}};

    static constexpr int kLine2 = 1080;  // top edge of the list
    static constexpr int kLine3 = 2580;  // below the list's bottom edge

protected:
    void onLoad() override;
    void onActivate() override;
    void onDeactivate() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;
    void onUnload(bool& cancel) override;

private:
    void setUpMode();
    void keyPressed(int& key);
    void accept();
    void proposeFromHistory();
    void keyDown(int& code);
    void reuseFromList();
    void togglePrevious();
    std::string ls(std::int64_t n) const;

    localdb::Database db_;
    localdb::Recordset values_;
    std::int32_t nextIndex_ = 1;
    bool numeric_ = false;
    bool events_ = true;
    int margin_ = 0;
};
