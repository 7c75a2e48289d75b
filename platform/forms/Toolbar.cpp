/*
 * Builds a tool bar from a design and gives each tool button a wrapper with key, tag and two-state
 * value. A click by the person and click() both end in Qt's clicked signal, which runs the bar's
 * ButtonClick with the wrapper. Qt owns the tool buttons and the bar owns the wrappers. A
 * top-aligned bar also watches its form's window and takes over its width at each resize.
 * Unloading the form resets the wrappers and then the width.
 */
#include "platform/forms/Toolbar.h"

#include <QEvent>
#include <QObject>
#include <QToolBar>
#include <QToolButton>

#include "platform/forms/Dispatch.h"
#include "platform/forms/Errors.h"

namespace forms {

namespace {

// Keeps a top-aligned bar as wide as its form.
class WidthFollower : public QObject {
public:
    WidthFollower(QWidget* parent, std::function<void()> follow) : QObject(parent), follow_(std::move(follow)) {
        // Watches the form's window, not the bar, as the form's size is what the bar follows.
        parent->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) dispatch(follow_);
        return false;
    }

private:
    std::function<void()> follow_;
};

}  // namespace

ToolbarButton::ToolbarButton(Toolbar& bar, ToolbarButtonDesign design, QToolButton* button)
    : bar_(bar), design_(std::move(design)), button_(button), tag_(design_.tag) {
    button_->setObjectName(QString::fromStdString(design_.key));
    button_->setToolTip(QString::fromStdString(design_.toolTip));
    button_->setCheckable(design_.twoState);
    button_->setAutoRaise(true);
    // Read from the bar's design, so the bar must have set design_ before it creates buttons.
    // Image 1 is images[0]; with no matching picture the key is shown as text.
    const auto& images = bar.design_.images;
    if (design_.image >= 1 && design_.image <= static_cast<int>(images.size()))
        button_->setIcon(images[static_cast<std::size_t>(design_.image - 1)]);
    else
        button_->setText(QString::fromStdString(design_.key));
    // The widget's own click toggles a two-state button before this runs.
    QObject::connect(button_, &QToolButton::clicked, button_, [this] {
        if (bar_.ButtonClick) {
            // A copy, so the handler may replace ButtonClick while it runs.
            auto h = bar_.ButtonClick;
            dispatchFor(calls_, [&] { h(*this); });
        }
    });
}

void ToolbarButton::reset() {
    tag_ = design_.tag;
    button_->setEnabled(true);
    if (design_.twoState) button_->setChecked(false);
}

std::string ToolbarButton::toolTip() const { return button_->toolTip().toStdString(); }
bool ToolbarButton::enabled() const { return button_->isEnabled(); }

void ToolbarButton::setEnabled(bool enabled) {
    if (enabled != button_->isEnabled()) button_->setEnabled(enabled);
}

// A plain button gives 0 whatever its widget's state.
int ToolbarButton::value() const { return design_.twoState && button_->isChecked() ? 1 : 0; }

void ToolbarButton::setValue(int value) {
    if (value != 0 && value != 1) raise(InvalidPropertyValue);
    // setChecked does not emit clicked, so ButtonClick stays quiet. A plain button accepts 0 or 1
    // without effect.
    if (design_.twoState) button_->setChecked(value == 1);
}

void ToolbarButton::click() {
    if (!bar_.enabled() || !enabled()) return;
    // Goes through the widget, so a two-state button toggles before the handler runs, as with the
    // mouse.
    byCode(calls_, [&] { button_->click(); });
}

Toolbar::Toolbar(Form& form, std::string name, ToolbarDesign design)
    : Control(form, std::move(name), new QToolBar(&form.window()),
              {design.alignTop ? Geometry{0, 0, 0, design.height} : design.at, design.enabled, design.visible, {}}),
      bar_(static_cast<QToolBar*>(&widget())),
      design_(std::move(design)) {
    bar_->setMovable(false);
    bar_->setFloatable(false);
    for (const auto& b : design_.buttons) {
        auto* tool = new QToolButton(bar_);
        bar_->addWidget(tool);
        // The signal handler holds the wrapper's address, so each wrapper lives in its own
        // allocation and stays put as the vector grows. make_unique could not reach the private
        // constructor.
        buttons_.push_back(std::unique_ptr<ToolbarButton>(new ToolbarButton(*this, b, tool)));
    }
    if (design_.alignTop) {
        new WidthFollower(&form.window(), [this] { followFormWidth(); });
        followFormWidth();
    }
}

Toolbar::~Toolbar() = default;

void Toolbar::followFormWidth() {
    // The window's width is in pixels and move takes twips. A width of zero leaves the bar as it
    // is.
    int width = pixelsToTwips(form().window().width());
    if (width > 0) move(0, 0, width, design_.height);
}

void Toolbar::formUnloaded() {
    Control::formUnloaded();
    for (auto& b : buttons_) b->reset();
    // An aligned bar is designed with width 0, so its width is taken from the form again after the
    // base reset.
    if (design_.alignTop) followFormWidth();
}

ToolbarButton& Toolbar::button(const std::string& key) const {
    // With duplicate keys the first button added is found.
    for (const auto& b : buttons_)
        if (b->key() == key) return *b;
    raise(ElementNotFound);
}

ToolbarButton& Toolbar::button(int index) const {
    if (index < 1 || index > buttonCount()) raise(IndexOutOfBounds);
    return *buttons_[static_cast<std::size_t>(index - 1)];
}

}  // namespace forms
