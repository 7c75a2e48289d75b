#include "platform/forms/TabStrip.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include "platform/forms/Errors.h"

namespace forms {

TabStrip::TabStrip(Form& form, std::string name, TabStripDesign design)
    : Control(form, std::move(name), new QTabWidget(&form.window()), {design.at, design.enabled, design.visible, {}}),
      tabs_(static_cast<QTabWidget*>(&widget())) {
    // Tabs that do not fit are squeezed with their captions elided, never scrolled out of sight.
    tabs_->tabBar()->setUsesScrollButtons(false);
    tabs_->tabBar()->setExpanding(false);
    tabs_->setElideMode(Qt::ElideRight);
    for (const std::string& caption : design.tabs) tabs_->addTab(new QWidget, QString::fromStdString(caption));
    QObject::connect(tabs_, &QTabWidget::currentChanged, tabs_, [this](int now) {
        const int before = current_;
        current_ = now;
        if (before != now && Click) {
            auto h = Click;
            h(before);
        }
    });
}

int TabStrip::tabs() const { return tabs_->count(); }
int TabStrip::tab() const { return current_; }

void TabStrip::setTab(int index) {
    if (index < 0 || index >= tabs()) raise(InvalidPropertyValue);
    tabs_->setCurrentIndex(index);
}

std::string TabStrip::tabCaption(int index) const { return tabs_->tabText(index).toStdString(); }

void TabStrip::hold(int index, Control& control) {
    QWidget* page = tabs_->widget(index);
    if (!page) raise(InvalidPropertyValue);
    QWidget& w = control.widget();
    const bool shown = !w.isHidden();
    const QRect at = w.geometry();
    w.setParent(page);
    w.setGeometry(at);
    if (shown) w.show();
}

int TabStrip::pageTop() const { return pixelsToTwips(tabs_->tabBar()->sizeHint().height()); }

void TabStrip::formUnloaded() {
    Control::formUnloaded();
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(0);
    current_ = 0;
}

}  // namespace forms
