#pragma once
// The status strip docked along the main window's bottom edge: a state word ("Pronto" or
// "Attesa") in lblStato(0), a message in lblStato(1) and a lamp Shape1. The shell writes the two
// captions and the lamp colour and calls Refresh(); the strip itself only lays out its controls
// when its width changes (Form_Resize).
#include "platform/forms/ControlArray.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Frame.h"
#include "platform/forms/Shape.h"

class frmStatus : public forms::Form {
public:
    frmStatus();
    ~frmStatus() override;

    // Lays the controls out for the strip's current width; a step that would give a negative
    // width is skipped and the rest still run.
    void Form_Resize();
    // Paints the strip at once (a busy message shows before long work starts).
    void Refresh();

    forms::Frame Frame1{*this, "Frame1", {.at = {15, -60, 4650, 375}}};
    forms::ControlArray<forms::Label> lblStato{*this, "lblStato", 2, [](int i) {
        return i == 0 ? forms::LabelDesign{.at = {3240, 120, 1035, 195}, .caption = "Pronto"}
                      : forms::LabelDesign{.at = {5, 120, 3230, 195}};
    }};
    forms::Shape Shape1{*this, "Shape1", {.at = {4330, 120, 315, 195}, .fillColor = forms::vbRGB(0, 192, 0)}};

protected:
    void onLoad() override;
    void onUnload(bool& cancel) override;
    void onActivate() override;
    void onDeactivate() override;

private:
    class ResizeFilter;
    ResizeFilter* filter_;
};
