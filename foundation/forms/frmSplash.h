#pragma once
// The splash: the first window of a desktop program's start-up. It registers in the form registry
// and goes away at a typed character or a click on its frame.
#include <cstdint>
#include <string>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

struct ProgramVersion {
    std::int32_t major = 1;
    std::int32_t minor = 0;
    std::int32_t revision = 0;
};
// The program's version, set by its entry procedure.
ProgramVersion& CurrentProgramVersion();

class frmSplash : public forms::Form {
public:
    frmSplash();

    // Start-up progress (not used by this program's start-up).
    void PortamiDavanti();
    void goon();

    // A key that produces a character while the splash is active.
    void Form_KeyPress(int keyAscii);
    void Frame1_Click();

    int progressValue() const { return progress_; }
    bool progressVisible() const { return progressVisible_; }

    forms::Label Frame1{*this, "Frame1", {.at = {0, 0, 7200, 4200}}};
    forms::Label imgLogo{*this, "imgLogo"};
    forms::Label Label1{*this, "Label1", {.backColor = 0}};
    forms::Label lblProductName{*this, "lblProductName", {.caption = "Vestrum"}};
    forms::Label lblCompanyProduct{*this, "lblCompanyProduct", {.caption = "KEBO CATASTO"}};
    forms::Label lblPlatform{*this, "lblPlatform", {.caption = "Windows"}};
    forms::Label lblVersion{*this, "lblVersion"};
    forms::Label lblWarning{*this, "lblWarning", {.caption = "Avvio in corso...", .visible = false}};

protected:
    void onLoad() override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    int progress_ = 0;
    bool progressVisible_ = false;
};
