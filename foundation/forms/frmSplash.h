#pragma once
// The splash: the first window of a desktop program's start-up, centred on the screen. It registers
// in the form registry and goes away at a typed character or a click on its frame. It never takes
// the keyboard, so what is typed early reaches the login window.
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

    // Shows the splash and returns once it is on the screen and painted (at most 2 s), so the
    // start-up work after it runs under a drawn splash.
    void ShowPainted();

    // Start-up progress (not used by this program's start-up).
    void PortamiDavanti();
    void goon();

    // A key that produces a character while the splash is active.
    void Form_KeyPress(int keyAscii);
    void Frame1_Click();

    int progressValue() const { return progress_; }
    bool progressVisible() const { return progressVisible_; }

    forms::Label Frame1{*this, "Frame1", {.at = {0, 0, 7200, 4200}}};
    forms::Label imgLogo{*this, "imgLogo", {.at = {480, 480, 600, 600}}};
    forms::Label Label1{*this, "Label1", {.at = {480, 3240, 6240, 30}, .backColor = 0}};
    forms::Label lblProductName{*this, "lblProductName", {.at = {1320, 1080, 5400, 900}, .caption = "Vestrum"}};
    forms::Label lblCompanyProduct{*this, "lblCompanyProduct", {.at = {1320, 480, 5400, 540}, .caption = "KEBO CATASTO"}};
    forms::Label lblPlatform{*this, "lblPlatform", {.at = {1320, 2160, 5400, 450}, .caption = "Windows"}};
    forms::Label lblVersion{*this, "lblVersion", {.at = {1320, 2700, 5400, 360}}};
    forms::Label lblWarning{*this, "lblWarning", {.at = {480, 3480, 6240, 300}, .caption = "Avvio in corso...", .visible = false}};

protected:
    void onLoad() override;
    void onUnload(bool& cancel) override;
    void resetMembers() override;

private:
    int progress_ = 0;
    bool progressVisible_ = false;
};
