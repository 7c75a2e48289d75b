#pragma once
// A report-style list with keyed columns, keyed rows and keyed sub-items, on a QTreeWidget.
// Keys are unique, case-sensitive texts; "" means no key. Adding a key that exists is KeyNotUnique,
// a key that is a number is InvalidKey, looking up a key that does not exist is ElementNotFound, so
// each caller can update, ignore or refuse as it means to; find() answers null instead.
// Nothing is selected until something selects a row. Rows added in a run join the widget together,
// at the next use of the list or of its widget, or when the event loop runs.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/forms/Control.h"

class QIcon;
class QTreeWidget;
class QTreeWidgetItem;

namespace forms {

class ListView;

class ListItem {
public:
    ListItem(ListView& view, QTreeWidgetItem* item, std::string key);
    const std::string& key() const { return key_; }
    std::string text() const;
    void setText(const std::string& text);
    // 1-based position in the list.
    int index() const;

    // Sub-items by 1-based position (1 is the second column); "" when never set.
    // A position below 1 is IndexOutOfBounds.
    std::string subItem(int index) const;
    void setSubItem(int index, const std::string& text);
    // Keyed sub-items, appended after the last one set.
    void addSubItem(const std::string& key, const std::string& text);
    std::string subItem(const std::string& key) const;
    void setSubItem(const std::string& key, const std::string& text);

    bool selected() const;
    void setSelected(bool selected);
    // Scrolls the list so that the row shows.
    void ensureVisible();
    // The row's picture (icon and small icon); a null icon shows none.
    void setIcon(const QIcon& icon);
    // The small picture by its 1-based number in the caller's image list (0: none), with the picture.
    void setSmallIcon(int number, const QIcon& icon);
    int smallIcon() const { return smallIcon_; }
    // A keyed sub-item shown in bold (ElementNotFound for a key never added).
    void setSubItemBold(const std::string& key, bool bold);
    bool subItemBold(const std::string& key) const;
    const std::string& tag() const { return tag_; }
    void setTag(const std::string& tag) { tag_ = tag; }

    QTreeWidgetItem& item() const { return *item_; }

private:
    int subItemCount() const;
    int subKeyIndex(const std::string& key) const;
    ListView& view_;
    QTreeWidgetItem* item_;
    std::string key_;
    std::vector<std::string> subKeys_;  // by position - 1; "" for unkeyed
    std::string tag_;
    int smallIcon_ = 0;
};

struct ListViewDesign {
    Geometry at{};
    bool enabled = true;
    bool visible = true;
    std::string tag{};
};

class ListView : public Control {
public:
    ListView(Form& form, std::string name, ListViewDesign design = {});
    ~ListView() override;

    // Returns the column's 1-based index. Width in twips; 0 hides the column, which keeps its values.
    int addColumn(const std::string& key, const std::string& text, int widthTwips = 1440);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    int columnIndex(const std::string& key) const;

    // Appends a row.
    ListItem& add(const std::string& key, const std::string& text);
    ListItem* find(const std::string& key) const;
    ListItem& item(const std::string& key) const;
    ListItem& item(int index) const;  // 1-based
    void remove(const std::string& key);
    void remove(int index);
    void clear();
    int count() const { return static_cast<int>(rows_.size()); }
    ListItem* selectedItem() const;
    // Every selected row, in the list's order.
    std::vector<ListItem*> selectedItems() const;

    // Several rows can be selected (Ctrl-click adds a row); off by default.
    bool multiSelect() const { return multiSelect_; }
    void setMultiSelect(bool on);
    // Sorting by the text of column SortKey (0-based), ascending; once on, rows added later take
    // their sorted place.
    bool sorted() const { return sorted_; }
    void setSorted(bool on);
    int sortKey() const { return sortKey_; }
    void setSortKey(int column);
    // The person Ctrl-clicks a row: it joins the selection (or leaves it) when multi-selection is on,
    // else it becomes the only selected row.
    bool ctrlClick(ListItem& row);

    // The person double-clicks: on a row (selecting it first) or on an empty part (null).
    bool doubleClick(ListItem* row);

    // Also Enter and Space on the selected row: a row is picked by key as by a double click.
    std::function<void()> DblClick;
    std::function<void(int column)> ColumnClick;  // 1-based

    // The widget with every row added so far.
    QTreeWidget& tree() const {
        flush();
        return *tree_;
    }

private:
    friend class ListItem;
    friend class ListDblClickFilter;
    friend class ListPickKeyFilter;
    void formUnloaded() override;
    void removeAt(std::size_t pos);
    ListItem* rowOf(const QTreeWidgetItem* item) const;
    // Puts the rows added since the last flush into the widget in one insertion and one sort.
    void flush() const;
    struct Column {
        std::string key;
        std::string text;
        int width;
    };
    QTreeWidget* tree_;
    std::vector<Column> columns_;
    std::vector<std::unique_ptr<ListItem>> rows_;
    std::unordered_map<std::string, ListItem*> keys_;
    mutable std::vector<QTreeWidgetItem*> pending_;  // added, not yet in the widget
    mutable bool flushPosted_ = false;
    bool multiSelect_ = false;
    bool sorted_ = false;
    int sortKey_ = 0;
};

// Throws InvalidKey for a key that is a number.
void checkKey(const std::string& key);

}  // namespace forms
