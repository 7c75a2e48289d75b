#pragma once
// A tool bar of keyed buttons, each with a tool tip, a picture from the bar's image list, an
// Enabled state, a Tag and, for two-state buttons, a Value (1 pressed, 0 not). ButtonClick gives the
// button the person clicked; setting Value or Enabled by code raises nothing.
//
//     forms::Toolbar Toolbar1{*this, "Toolbar1", {.alignTop = true, .height = 330,
//         .images = icons, .buttons = {{"add", "Aggiungi particella", 1}, {"rem", "Rimuovi", 2}}}};
//     Toolbar1.ButtonClick = [this](forms::ToolbarButton& b) { if (b.key() == "add") ...; };
//
// An image list is a vector of pictures; a button's image is its 1-based index there, 0 for none.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>

#include "platform/forms/Control.h"
#include "platform/forms/Dispatch.h"

class QToolBar;
class QToolButton;

namespace forms {

using ImageList = std::vector<QIcon>;

struct ToolbarButtonDesign {
    std::string key;
    std::string toolTip{};
    int image = 0;
    bool twoState = false;
    std::string tag{};
};

struct ToolbarDesign {
    Geometry at{};           // twips; with alignTop only the height counts
    bool alignTop = false;   // spans the top edge of its form and follows its width
    int height = 330;        // twips, when aligned to the top
    bool enabled = true;
    bool visible = true;
    ImageList images{};
    std::vector<ToolbarButtonDesign> buttons{};
};

class Toolbar;

class ToolbarButton {
public:
    const std::string& key() const { return design_.key; }
    std::string toolTip() const;
    int image() const { return design_.image; }
    bool twoState() const { return design_.twoState; }
    const std::string& tag() const { return tag_; }
    void setTag(const std::string& tag) { tag_ = tag; }
    bool enabled() const;
    // Changes the state only when it differs.
    void setEnabled(bool enabled);
    // 1 pressed, 0 not; always 0 for a plain button. InvalidPropertyValue for another value.
    int value() const;
    void setValue(int value);
    // As a click of the person: nothing when the bar or the button is disabled; a two-state
    // button changes state, then ButtonClick.
    void click();
    QToolButton& widget() const { return *button_; }

private:
    friend class Toolbar;
    ToolbarButton(Toolbar& bar, ToolbarButtonDesign design, QToolButton* button);
    void reset();
    Toolbar& bar_;
    ToolbarButtonDesign design_;
    QToolButton* button_;
    std::string tag_;
    CodeCalls calls_;  // a test's click
};

class Toolbar : public Control {
public:
    Toolbar(Form& form, std::string name, ToolbarDesign design);
    ~Toolbar() override;

    int buttonCount() const { return static_cast<int>(buttons_.size()); }
    // ElementNotFound for a key the bar lacks.
    ToolbarButton& button(const std::string& key) const;
    // 1-based; IndexOutOfBounds outside 1..ButtonCount.
    ToolbarButton& button(int index) const;

    std::function<void(ToolbarButton&)> ButtonClick;

    QToolBar& toolBar() const { return *bar_; }

private:
    friend class ToolbarButton;
    void formUnloaded() override;
    void followFormWidth();
    QToolBar* bar_;
    ToolbarDesign design_;
    std::vector<std::unique_ptr<ToolbarButton>> buttons_;
};

}  // namespace forms
