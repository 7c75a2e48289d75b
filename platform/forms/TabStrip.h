#pragma once
// A tab control of captioned pages (page 0 first). Controls are built on the form, then placed
// on a page with hold(); their positions are then inside the page. Tab is the page shown; setting
// it by code or a click on a tab raises Click with the page shown before. Captions that do not fit
// side by side in the control's width are written on two lines, broken at a blank.
//
//     forms::TabStrip SSTab1{*this, "SSTab1", {.at = {120, 120, 6000, 5000}, .tabs = {"Gis", "Elenco"}}};
//     SSTab1.hold(0, TreeViewNav);
//     SSTab1.setTab(1);
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Control.h"
#include "platform/forms/Dispatch.h"

class QTabWidget;

namespace forms {

struct TabStripDesign {
    Geometry at{};
    std::vector<std::string> tabs{};
    bool enabled = true;
    bool visible = true;
};

class TabStrip : public Control {
public:
    TabStrip(Form& form, std::string name, TabStripDesign design);
    int tabs() const;
    int tab() const;
    // InvalidPropertyValue outside 0..Tabs-1.
    void setTab(int index);
    std::string tabCaption(int index) const;
    // Moves the control onto page `index`, keeping its position (now relative to the page).
    void hold(int index, Control& control);
    // The top of a page's inner area inside the control, in twips (where held controls start).
    int pageTop() const;

    std::function<void(int previousTab)> Click;

    // The caption as the tab shows it: the caption, or its two lines when the tabs did not fit.
    std::string shownCaption(int index) const;

private:
    void formUnloaded() override;
    // Breaks the captions onto two lines when they do not fit the width side by side.
    void fitCaptions();
    QTabWidget* tabs_;
    std::vector<std::string> captions_;
    int current_ = 0;
    CodeCalls calls_;  // setTab
};

}  // namespace forms
