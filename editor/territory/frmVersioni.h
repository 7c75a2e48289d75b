#pragma once
// The version strip "Versioni", docked across the top of the main window: the version date
// ("Versione ufficiale" or a date picked in this run) and the current work list of the user's
// provinces and sector, which every time-bounded or list-bound query reads at the moment it runs.
// Its button "ital" shows the territory window; its hidden map control is the one the block reads
// run through. Other code reads it only through the getters.
//
//     std::string when = VersionStrip().GetDataImpostata();   // "99991231000000" for the official one
//     std::int32_t list = VersionStrip().GetIdLav();           // 0 with "Nessun elenco"
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/server/QlxExt.h"
#include "foundation/server/WorkList.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Toolbar.h"

class frmVersioni : public forms::Form {
public:
    frmVersioni();

    // 1 once the work lists were read since load; while 0 every activation reads them.
    std::uint8_t ElenchiGiaCaricati = 0;

    std::int32_t GetIdLav() const;
    std::string GetPrif() const;
    std::int32_t GetCampagna() const;
    std::uint8_t GetTipoLav() const;
    std::string GetDataImpostata() const;
    void cmdFillElenchi_Click();
    void AttivaNote() {}
    void SalvaElencoDefault();

    void cmbElenchi_Click();
    void cmdBrowseVersioni_Click();
    void VuotaCronologia_Click();
    void Toolbar1_ButtonClick(forms::ToolbarButton& button);

    // The work-list records, one per entry of cmbElenchi.
    const std::vector<WorkListRecord>& WorkLists() const { return records_; }
    // The "WHERE" of the work-list read for these provinces; empty when none is left.
    static std::string WorkListCondition(const std::vector<std::string>& provinces, std::int32_t count,
                                         std::int32_t sector);

    forms::Toolbar Toolbar1;
    forms::ComboBox cmbDate{*this, "cmbDate", {.at = {480, 15, 2700, 315}}};
    forms::CommandButton VuotaCronologia{*this, "VuotaCronologia", {.at = {3200, 15, 330, 315}, .caption = "X"}};
    forms::CommandButton cmdBrowseVersioni{*this, "cmdBrowseVersioni", {.at = {3540, 15, 330, 315}, .caption = "..."}};
    forms::ComboBox cmbElenchi{*this, "cmbElenchi", {.at = {3990, 15, 4200, 315}}};
    forms::CommandButton cmdFillElenchi{*this, "cmdFillElenchi", {.at = {8200, 15, 330, 315}, .caption = "..."}};
    QlxExt::Qlxocx Qlxocx1;

protected:
    void onLoad() override;
    void onActivate() override;
    void onDeactivate() override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    const WorkListRecord& selected() const;
    void noList();
    std::vector<WorkListRecord> records_{1};
};

// The one version strip of the run, created on first use.
frmVersioni& VersionStrip();
