// The tabbed container: a QTabBar over borderless frames, one shown at a time.
#include "platform/forms/TabStrip.h"

#include <QSignalBlocker>
#include <QString>
#include <QTabBar>
#include <QWidget>

#include "platform/forms/Errors.h"

namespace forms {

TabStrip::TabStrip(Form& form, std::string name, TabStripDesign design)
    : Control(form, name, new QWidget(&form.window()), {design.at, design.enabled, design.visible, {}}),
      bar_(new QTabBar(&widget())) {
    bar_->setDrawBase(true);
    bar_->setExpanding(false);
    bar_->setUsesScrollButtons(false);
    bar_->setElideMode(Qt::ElideRight);
    for (const std::string& c : design.captions) bar_->addTab(QString::fromStdString(c));
    bar_->move(0, 0);
    bar_->resize(twipsToPixels(design.at.width), twipsToPixels(kTabHeight));
    for (std::size_t i = 0; i < design.captions.size(); ++i) {
        auto page = std::make_unique<Frame>(
            form, name + ".page" + std::to_string(i),
            FrameDesign{.at = {0, kTabHeight, design.at.width, design.at.height - kTabHeight}, .visible = i == 0});
        page->placeIn(*this);
        pages_.push_back(std::move(page));
    }
    QObject::connect(bar_, &QTabBar::currentChanged, bar_, [this](int index) {
        if (quiet_ || index == tab_) return;
        show(index);
        if (Click) {
            auto h = Click;
            h();
        }
    });
    show(0);
}

TabStrip::~TabStrip() = default;

void TabStrip::show(int index) {
    tab_ = index;
    for (int i = 0; i < tabs(); ++i) page(i).setVisible(i == index);
    quiet_ = true;
    bar_->setCurrentIndex(index);
    quiet_ = false;
}

void TabStrip::setTab(int index) {
    if (index < 0 || index >= tabs()) raise(InvalidPropertyValue);
    if (index == tab_) return;
    show(index);
    if (Click) {
        auto h = Click;
        h();
    }
}

std::string TabStrip::caption(int index) const { return bar_->tabText(index).toStdString(); }

void TabStrip::formUnloaded() {
    Control::formUnloaded();
    if (!pages_.empty()) show(0);
}

}  // namespace forms
