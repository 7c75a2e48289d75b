#pragma once
// A pop-up menu a form holds and shows at a screen position (the mouse's): entries with an "&"
// caption and a Click, run after the menu has closed. The menu is not part of any menu bar.
// Showing goes through a replaceable runner, so tests pick an entry without a window.
//
//     forms::PopupMenu files{"MNU_FILES"};
//     files.add("MNU_APRI", "Apri").Click = [] { ... };
//     files.popup(QCursor::pos());
#include <deque>
#include <functional>
#include <string>

#include <QPoint>

namespace forms {

class PopupMenu {
public:
    struct Entry {
        std::string name;
        std::string caption;
        bool enabled = true;
        std::function<void()> Click;
    };

    explicit PopupMenu(std::string name) : name_(std::move(name)) {}
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    Entry& add(std::string name, std::string caption);
    // Null when there is no entry of that name.
    Entry* entry(const std::string& name);
    const std::string& name() const { return name_; }
    const std::deque<Entry>& entries() const { return entries_; }

    // Shows the menu at `screen` (pixels) and waits for the choice; the chosen entry's Click runs
    // once the menu is closed. Nothing runs when the menu is dismissed.
    void popup(const QPoint& screen);

    // The runner shows the menu and gives the index of the chosen entry, -1 for none. Replaces the
    // Qt menu (an empty one puts it back) and returns the one before.
    using Runner = std::function<int(const PopupMenu&, const QPoint&)>;
    static Runner SetRunner(Runner runner);

private:
    std::string name_;
    std::deque<Entry> entries_;
};

}  // namespace forms
