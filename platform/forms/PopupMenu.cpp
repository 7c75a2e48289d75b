// Pop-up menus of forms: a QMenu built for each showing, or the runner a test installed.
#include "platform/forms/PopupMenu.h"

#include <QAction>
#include <QMenu>
#include <QString>

namespace forms {
namespace {

// Blocks in exec until the menu closes. Each action carries its entry's position as data, which
// becomes the result.
int qtRunner(const PopupMenu& menu, const QPoint& screen) {
    QMenu m;
    int index = 0;
    for (const PopupMenu::Entry& e : menu.entries()) {
        QAction* a = m.addAction(QString::fromStdString(e.caption));
        a->setEnabled(e.enabled);
        a->setData(index++);
    }
    QAction* chosen = m.exec(screen);
    return chosen ? chosen->data().toInt() : -1;
}

// One runner shared by all menus; while it is empty, popup uses the Qt menu.
PopupMenu::Runner& runner() {
    static PopupMenu::Runner r;
    return r;
}

}  // namespace

PopupMenu::Entry& PopupMenu::add(std::string name, std::string caption) {
    entries_.push_back({std::move(name), std::move(caption), true, {}});
    // The reference stays valid as more entries are added, since a deque does not move its
    // elements on push_back.
    return entries_.back();
}

PopupMenu::Entry* PopupMenu::entry(const std::string& name) {
    for (Entry& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

void PopupMenu::popup(const QPoint& screen) {
    const int chosen = runner() ? runner()(*this, screen) : qtRunner(*this, screen);
    if (chosen < 0 || chosen >= static_cast<int>(entries_.size())) return;
    Entry& e = entries_[static_cast<std::size_t>(chosen)];
    // A replaced runner can return a disabled entry, so the state is checked here too.
    if (!e.enabled || !e.Click) return;
    // Runs a copy, so the handler may replace its own Click.
    auto h = e.Click;
    h();
}

PopupMenu::Runner PopupMenu::SetRunner(Runner r) {
    Runner before = std::move(runner());
    runner() = std::move(r);
    return before;
}

}  // namespace forms
