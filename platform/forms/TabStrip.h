#pragma once
// A tabbed container: a row of tabs over one page per tab, only the current page shown. Each page
// is a borderless frame; hold() a control on a page to place it there (its position is then
// inside the page). Setting the tab by code raises Click when it changes, as a click does.
//
//     forms::TabStrip tabs{*this, "SSTab1", {.at = {120, 600, 6000, 3000}, .captions = {"Dati", "Note"}}};
//     tabs.page(1).hold(txtNote);
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/forms/Control.h"
#include "platform/forms/Frame.h"

class QTabBar;

namespace forms {

struct TabStripDesign {
    Geometry at{};
    std::vector<std::string> captions{};
    bool enabled = true;
    bool visible = true;
};

class TabStrip : public Control {
public:
    static constexpr int kTabHeight = 360;  // twips taken by the row of tabs

    TabStrip(Form& form, std::string name, TabStripDesign design);
    ~TabStrip() override;

    int tabs() const { return static_cast<int>(pages_.size()); }
    Frame& page(int index) const { return *pages_.at(static_cast<std::size_t>(index)); }
    int tab() const { return tab_; }
    // 0 .. tabs-1, else InvalidPropertyValue.
    void setTab(int index);
    std::string caption(int index) const;

    std::function<void()> Click;

private:
    void formUnloaded() override;
    void show(int index);
    QTabBar* bar_;
    std::vector<std::unique_ptr<Frame>> pages_;
    int tab_ = 0;
    bool quiet_ = false;
};

}  // namespace forms
