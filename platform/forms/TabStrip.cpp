/*
 * Wraps a tab widget whose captions adapt to the width and whose page changes are reported with
 * the page left behind. captions_ holds the full texts while the tabs may show them in two lines;
 * an event filter runs fitCaptions again on a resize or font change. A change of page, by setTab
 * or by the person, arrives through currentChanged, which updates current_ and then runs Click.
 * formUnloaded blocks that signal and so sets current_ itself.
 */
#include "platform/forms/TabStrip.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>

#include "platform/forms/Dispatch.h"
#include "platform/forms/Errors.h"

namespace forms {

namespace {

// Refits the captions whenever the control's width or font changes.
class CaptionFitter : public QObject {
public:
    CaptionFitter(QObject* parent, std::function<void()> fit) : QObject(parent), fit_(std::move(fit)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::FontChange) dispatch(fit_);
        // The event goes on to the tab widget; the filter only watches.
        return false;
    }

private:
    std::function<void()> fit_;
};

// The caption in two lines broken at the blank that makes the longer line shortest; the caption
// itself when it has no blank.
QString twoLines(const QString& caption, const QFontMetrics& fm) {
    // Starts from the unbroken width, so a break counts only if it helps. With every character one
    // unit wide, "Dati del cliente" gives max(4, 11) = 11 at the first blank and max(8, 7) = 8 at
    // the second, which wins.
    int best = -1, bestWidth = fm.horizontalAdvance(caption);
    for (int i = caption.indexOf(' '); i >= 0; i = caption.indexOf(' ', i + 1)) {
        const int w = std::max(fm.horizontalAdvance(caption.left(i)), fm.horizontalAdvance(caption.mid(i + 1)));
        if (w < bestWidth) best = i, bestWidth = w;
    }
    return best < 0 ? caption : caption.left(best) + '\n' + caption.mid(best + 1);
}

}  // namespace

TabStrip::TabStrip(Form& form, std::string name, TabStripDesign design)
    : Control(form, std::move(name), new QTabWidget(&form.window()), {design.at, design.enabled, design.visible, {}}),
      tabs_(static_cast<QTabWidget*>(&widget())) {
    // Tabs that do not fit are squeezed with their captions elided, never scrolled out of sight.
    tabs_->tabBar()->setUsesScrollButtons(false);
    tabs_->tabBar()->setExpanding(false);
    tabs_->setElideMode(Qt::ElideRight);
    // Must be filled before fitCaptions runs, which reads one caption for each tab.
    captions_ = design.tabs;
    for (const std::string& caption : design.tabs) tabs_->addTab(new QWidget, QString::fromStdString(caption));
    // Owned by the tab widget, so the filter goes away with it.
    tabs_->installEventFilter(new CaptionFitter(tabs_, [this] { fitCaptions(); }));
    fitCaptions();
    QObject::connect(tabs_, &QTabWidget::currentChanged, tabs_, [this](int now) {
        // Qt reports only the new page, so current_ supplies the previous one. It is updated
        // before Click, so tab() already gives the new page inside the handler.
        const int before = current_;
        current_ = now;
        if (before != now && Click) {
            auto h = Click;
            dispatchFor(calls_, [&] { h(before); });
        }
    });
}

int TabStrip::tabs() const { return tabs_->count(); }
int TabStrip::tab() const { return current_; }

void TabStrip::setTab(int index) {
    if (index < 0 || index >= tabs()) raise(InvalidPropertyValue);
    // Qt signals only a real change, so setting the page already shown raises no Click.
    byCode(calls_, [&] { tabs_->setCurrentIndex(index); });
}

std::string TabStrip::tabCaption(int index) const {
    return index >= 0 && index < static_cast<int>(captions_.size()) ? captions_[static_cast<std::size_t>(index)]
                                                                      : std::string();
}

std::string TabStrip::shownCaption(int index) const { return tabs_->tabText(index).toStdString(); }

void TabStrip::fitCaptions() {
    QTabBar* bar = tabs_->tabBar();
    const int n = bar->count();
    if (n == 0) return;
    const QFontMetrics fm(bar->font());
    int textWidth = 0;
    for (int i = 0; i < n; ++i) {
        const QString caption = QString::fromStdString(captions_[static_cast<std::size_t>(i)]);
        // Puts the whole caption back first: after the control was widened, one that was broken
        // may fit on a single line again.
        if (bar->tabText(i) != caption) bar->setTabText(i, caption);
        textWidth += fm.size(Qt::TextShowMnemonic, caption).width();
    }
    // What a tab adds around its caption, from the bar's width for the whole captions.
    const int room = tabs_->width() - 4;
    // Read after the loop above, since the width must be that of the unbroken captions.
    const int needed = bar->sizeHint().width();
    if (needed <= room) {
        tabs_->setElideMode(Qt::ElideRight);
        return;
    }
    // The share of the room for each tab, less what surrounds the text. With room 300, 3 tabs,
    // needed 360 and textWidth 270 it is 100 - 30 = 70, and captions wider than 70 pixels are
    // broken.
    const int perTab = room / n - (needed - textWidth) / n;
    for (int i = 0; i < n; ++i) {
        const QString caption = bar->tabText(i);
        if (fm.horizontalAdvance(caption) > perTab) bar->setTabText(i, twoLines(caption, fm));
    }
    // Two-line captions are drawn whole; the toolkit's eliding would count both lines as one.
    tabs_->setElideMode(Qt::ElideNone);
}

void TabStrip::hold(int index, Control& control) {
    QWidget* page = tabs_->widget(index);
    // Qt gives no page for an index out of range.
    if (!page) raise(InvalidPropertyValue);
    QWidget& w = control.widget();
    // setParent hides the widget and moves it, so its state and place are noted before. isHidden
    // tells whether the control itself was hidden, even while the form is not on screen.
    const bool shown = !w.isHidden();
    const QRect at = w.geometry();
    w.setParent(page);
    w.setGeometry(at);
    if (shown) w.show();
}

int TabStrip::pageTop() const { return pixelsToTwips(tabs_->tabBar()->sizeHint().height()); }

void TabStrip::formUnloaded() {
    Control::formUnloaded();
    // Returning to the first page must not raise Click.
    QSignalBlocker block(tabs_);
    tabs_->setCurrentIndex(0);
    current_ = 0;
}

}  // namespace forms
