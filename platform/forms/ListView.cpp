/*
 * Shows a flat list on a QTreeWidget, with each row held twice: a Row in the widget and a ListItem
 * in rows_ that points to it. New rows wait in pending_ until flush() moves them into the widget
 * together, so calls that need a row's position or the shown order flush first. rows_ keeps the
 * order of adding and the widget keeps the shown order; the two part once sorting is on. Qt's
 * double clicks, keys and header clicks reach the caller's handlers through dispatch.
 */
#include "platform/forms/ListView.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QFont>
#include <QIcon>
#include <QCollator>
#include <QItemSelectionModel>
#include <QTreeWidget>
#include <algorithm>
#include <optional>

#include "platform/core/NumberText.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Errors.h"

namespace forms {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The widget's sorting on or off; the headers take clicks either way, for ColumnClick.
void setSorting(QTreeWidget* tree, bool on) {
    tree->setSortingEnabled(on);
    tree->header()->setSectionsClickable(true);
}

// A row of the widget that knows its ListItem and orders by the collation key of the sort
// column's text, made once per text (the widget's own order compares the texts at every step).
class Row : public QTreeWidgetItem {
public:
    ListItem* owner = nullptr;

    // The cast relies on the widget's items being Rows, which is what add() makes. A row outside a
    // widget compares by column 0.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return sortKey(column).compare(static_cast<const Row&>(other).sortKey(column)) < 0;
    }
    void setData(int column, int role, const QVariant& value) override {
        // The key is dropped before the text is stored, because storing it in a sorted widget can
        // re-sort at once and would compare by the old key.
        if (column == keyColumn_ && (role == Qt::DisplayRole || role == Qt::EditRole)) key_.reset();
        QTreeWidgetItem::setData(column, role, value);
    }

private:
    const QCollatorSortKey& sortKey(int column) const {
        // One key is kept per row, for one column. After a sort by column 0, a sort by column 2
        // finds keyColumn_ 0 and makes the key again from the text of column 2.
        if (!key_ || keyColumn_ != column) {
            static thread_local QCollator collator;
            key_.emplace(collator.sortKey(text(column)));
            keyColumn_ = column;
        }
        return *key_;
    }
    mutable std::optional<QCollatorSortKey> key_;
    mutable int keyColumn_ = -1;
};
}  // namespace

void checkKey(const std::string& key) {
    // An empty key passes unparsed, since it stands for no key.
    if (!key.empty() && core::parseNumberStrict(key)) raise(InvalidKey);
}

// A double click anywhere in the list, rows or empty space.
class ListDblClickFilter : public QObject {
public:
    ListDblClickFilter(ListView& view, QObject* parent) : QObject(parent), view_(view) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonDblClick && view_.DblClick) {
            // The handler is copied first, so it can replace or clear DblClick while it runs.
            auto h = view_.DblClick;
            dispatch(h);
        }
        // False lets the widget handle the double click as well.
        return false;
    }

private:
    ListView& view_;
};

// Enter and Space on the selected row pick it as a double click does; without a selected row
// Enter goes on to the form's default button.
class ListPickKeyFilter : public QObject {
public:
    ListPickKeyFilter(ListView& view, QObject* parent) : QObject(parent), view_(view) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || !view_.DblClick) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const bool pickKey = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Space;
        // Enter on the number pad arrives with KeypadModifier, so that one modifier is allowed.
        // Held-down repeats and combinations such as Ctrl+Space go on to the widget.
        if (!pickKey || k->isAutoRepeat() || (k->modifiers() & ~Qt::KeypadModifier)) return false;
        QTreeWidgetItem* current = view_.tree_->currentItem();
        // Qt keeps the current row apart from the selection, so a current row may be unselected
        // and is then not picked.
        if (!current || !current->isSelected()) return false;
        auto h = view_.DblClick;
        dispatch(h);
        // True ends the key here, so Enter does not also reach the default button.
        return true;
    }

private:
    ListView& view_;
};

// ---- ListItem

ListItem::ListItem(ListView& view, QTreeWidgetItem* item, std::string key)
    : view_(view), item_(item), key_(std::move(key)) {
    // With no columns yet the subtraction gives -1, which as a size_t would be a huge reservation;
    // max() makes it 0.
    subKeys_.reserve(static_cast<std::size_t>(std::max(0, view.columnCount() - 1)));
}

std::string ListItem::text() const { return item_->text(0).toStdString(); }
void ListItem::setText(const std::string& text) { item_->setText(0, qs(text)); }

int ListItem::index() const {
    // A row still pending is unknown to the widget, which would answer -1 and so give index 0.
    view_.flush();
    return view_.tree_->indexOfTopLevelItem(item_) + 1;
}

int ListItem::subItemCount() const { return static_cast<int>(subKeys_.size()); }

std::string ListItem::subItem(int index) const {
    if (index < 1) raise(IndexOutOfBounds);
    return item_->text(index).toStdString();
}

void ListItem::setSubItem(int index, const std::string& text) {
    if (index < 1) raise(IndexOutOfBounds);
    // The key list grows with blanks so that addSubItem() appends after this position. With one
    // sub-item, setting position 3 makes the size 3 and the next keyed one lands at 4.
    if (index > subItemCount()) subKeys_.resize(static_cast<std::size_t>(index));
    item_->setText(index, qs(text));
}

// Returns the 1-based position, or 0 for none. An empty key matches nothing, so unkeyed sub-items
// may repeat and are never found by key.
int ListItem::subKeyIndex(const std::string& key) const {
    for (std::size_t i = 0; i < subKeys_.size(); ++i)
        if (!key.empty() && subKeys_[i] == key) return static_cast<int>(i) + 1;
    return 0;
}

void ListItem::addSubItem(const std::string& key, const std::string& text) {
    checkKey(key);
    if (subKeyIndex(key) != 0) raise(KeyNotUnique);
    subKeys_.push_back(key);
    // The count already includes the new key, and column 0 holds the row's own text, so the first
    // sub-item goes to column 1.
    item_->setText(subItemCount(), qs(text));
}

std::string ListItem::subItem(const std::string& key) const {
    const int i = subKeyIndex(key);
    if (i == 0) raise(ElementNotFound);
    return subItem(i);
}

void ListItem::setSubItem(const std::string& key, const std::string& text) {
    const int i = subKeyIndex(key);
    if (i == 0) raise(ElementNotFound);
    setSubItem(i, text);
}

bool ListItem::selected() const { return item_->isSelected(); }

void ListItem::setSelected(bool selected) {
    // The widget can only make a row current once it holds it. With multi-selection the Select
    // flag adds the row and leaves the others selected; without it the row replaces the selection.
    view_.flush();
    if (selected && view_.multiSelect_)
        view_.tree_->setCurrentItem(item_, 0, QItemSelectionModel::Select);
    else if (selected)
        view_.tree_->setCurrentItem(item_);
    else
        item_->setSelected(false);
}

void ListItem::ensureVisible() {
    view_.flush();
    view_.tree_->scrollToItem(item_);
}

void ListItem::setIcon(const QIcon& icon) { item_->setIcon(0, icon); }

void ListItem::setSmallIcon(int number, const QIcon& icon) {
    smallIcon_ = number;
    setIcon(number > 0 ? icon : QIcon());
}

void ListItem::setSubItemBold(const std::string& key, bool bold) {
    const int i = subKeyIndex(key);
    if (i == 0) raise(ElementNotFound);
    // The column's font is read and put back, so only its weight changes.
    QFont font = item_->font(i);
    font.setBold(bold);
    item_->setFont(i, font);
}

bool ListItem::subItemBold(const std::string& key) const {
    const int i = subKeyIndex(key);
    if (i == 0) raise(ElementNotFound);
    return item_->font(i).bold();
}

// ---- ListView

ListView::ListView(Form& form, std::string name, ListViewDesign design)
    : Control(form, std::move(name), new QTreeWidget(&form.window()), {design.at, design.enabled, design.visible, design.tag}),
      tree_(static_cast<QTreeWidget*>(&widget())) {
    tree_->setRootIsDecorated(false);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    setSorting(tree_, false);
    tree_->header()->setStretchLastSection(false);
    tree_->setColumnCount(0);
    // Mouse events of an item view arrive at its viewport and keys at the view itself, hence the
    // two targets. Both filters belong to tree_ and are deleted with it.
    tree_->viewport()->installEventFilter(new ListDblClickFilter(*this, tree_));
    tree_->installEventFilter(new ListPickKeyFilter(*this, tree_));
    QObject::connect(tree_->header(), &QHeaderView::sectionClicked, tree_, [this](int section) {
        if (ColumnClick) {
            auto h = ColumnClick;
            dispatch([&] { h(section + 1); });
        }
    });
}

ListView::~ListView() {
    // Pending rows have no owner in Qt yet, so they are deleted here; rows already in the widget
    // are its own to delete.
    for (QTreeWidgetItem* item : pending_) delete item;
}

void ListView::formUnloaded() {
    Control::formUnloaded();
    setMultiSelect(false);
    // Set directly and not through setSorted(), which would flush and sort rows that clear() is
    // about to drop.
    sorted_ = false;
    sortKey_ = 0;
    setSorting(tree_, false);
    clear();
    columns_.clear();
    tree_->setColumnCount(0);
}

int ListView::addColumn(const std::string& key, const std::string& text, int widthTwips) {
    // The checks come before any change, so a refused column leaves the list as it was.
    checkKey(key);
    if (!key.empty() && std::any_of(columns_.begin(), columns_.end(), [&](const Column& c) { return c.key == key; }))
        raise(KeyNotUnique);
    if (widthTwips < 0) raise(InvalidPropertyValue);
    columns_.push_back({key, text, widthTwips});
    const int n = columnCount();
    tree_->setColumnCount(n);
    tree_->headerItem()->setText(n - 1, qs(text));
    if (widthTwips == 0)
        tree_->header()->setSectionHidden(n - 1, true);  // Qt keeps a minimum width otherwise
    else
        tree_->setColumnWidth(n - 1, twipsToPixels(widthTwips));
    return n;
}

int ListView::columnIndex(const std::string& key) const {
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (!key.empty() && columns_[i].key == key) return static_cast<int>(i) + 1;
    raise(ElementNotFound);
}

ListItem& ListView::add(const std::string& key, const std::string& text) {
    checkKey(key);
    ListItem** slot = nullptr;
    if (!key.empty()) {
        // The key is claimed with a null row first, so a duplicate is refused before a row is
        // made. The slot's address stays good because an unordered_map does not move its elements.
        auto [it, added] = keys_.try_emplace(key, nullptr);
        if (!added) raise(KeyNotUnique);
        slot = &it->second;
    }
    // Made outside the widget: its texts are set without the widget's notices and re-sorting.
    auto* qitem = new Row();
    qitem->setText(0, qs(text));
    rows_.push_back(std::make_unique<ListItem>(*this, qitem, key));
    ListItem* row = rows_.back().get();
    if (slot) *slot = row;
    qitem->owner = row;
    pending_.push_back(qitem);
    // A run of adds posts a single flush: after the first, the flag stays set until flush() runs.
    if (!flushPosted_) {
        flushPosted_ = true;
        QMetaObject::invokeMethod(tree_, [this] { flush(); }, Qt::QueuedConnection);
    }
    return *row;
}

void ListView::flush() const {
    // A posted call may arrive after a direct flush; it then finds pending_ empty and does
    // nothing.
    flushPosted_ = false;
    if (pending_.empty()) return;
    QList<QTreeWidgetItem*> items(pending_.begin(), pending_.end());
    pending_.clear();
    // One insertion, then one sort in place of a sorted insertion per row.
    const bool sorting = tree_->isSortingEnabled();
    if (sorting) setSorting(tree_, false);
    tree_->addTopLevelItems(items);
    if (sorting) {
        // Turning sorting on sorts by the header's indicator, which a header click may have moved,
        // so it is set back to sortKey_ first.
        tree_->header()->setSortIndicator(sortKey_, Qt::AscendingOrder);
        setSorting(tree_, true);
    }
}

ListItem* ListView::find(const std::string& key) const {
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : it->second;
}

ListItem& ListView::item(const std::string& key) const {
    ListItem* row = find(key);
    if (!row) raise(ElementNotFound);
    return *row;
}

ListItem& ListView::item(int index) const {
    // count() includes pending rows, so a valid index may name a row that reaches the widget only
    // by the flush below.
    if (index < 1 || index > count()) raise(IndexOutOfBounds);
    flush();
    return *rowOf(tree_->topLevelItem(index - 1));
}

ListItem* ListView::rowOf(const QTreeWidgetItem* qitem) const {
    return qitem ? static_cast<const Row*>(qitem)->owner : nullptr;
}

// pos counts in rows_, by order of adding, not by shown position. The ListItem goes last because
// its key and its widget row are still read before that.
void ListView::removeAt(std::size_t pos) {
    flush();
    ListItem* row = rows_[pos].get();
    if (!row->key().empty()) keys_.erase(row->key());
    const bool wasSelected = row->item().isSelected();
    delete &row->item();
    if (wasSelected) tree_->selectionModel()->clear();  // Qt would select a neighbour
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(pos));
}

void ListView::remove(const std::string& key) {
    ListItem& row = item(key);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == &row) return removeAt(i);
}

void ListView::remove(int index) {
    // The index is a shown position, so the row is found first and then looked up in rows_ by
    // address. With "b" then "a" added and sorting on, remove(1) takes "a", which is rows_[1].
    ListItem& row = item(index);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == &row) return removeAt(i);
}

void ListView::clear() {
    // This deletes only the rows the widget holds; the pending ones follow by hand. References to
    // any ListItem end here.
    tree_->clear();
    for (QTreeWidgetItem* item : pending_) delete item;
    pending_.clear();
    rows_.clear();
    keys_.clear();
}

std::vector<ListItem*> ListView::selectedItems() const {
    flush();
    std::vector<ListItem*> out;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i)
        if (tree_->topLevelItem(i)->isSelected()) out.push_back(rowOf(tree_->topLevelItem(i)));
    return out;
}

void ListView::setMultiSelect(bool on) {
    multiSelect_ = on;
    tree_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ListView::setSorted(bool on) {
    flush();
    sorted_ = on;
    setSorting(tree_, on);
    // Sorting by sortKey_ also moves the header's indicator there. Turning sorting off leaves the
    // rows in their present order.
    if (on) tree_->sortItems(sortKey_, Qt::AscendingOrder);
}

void ListView::setSortKey(int column) {
    // Sort keys count from 0 while columnIndex() counts from 1, so the column with index 3 is sort
    // key 2.
    if (column < 0) raise(InvalidPropertyValue);
    flush();
    sortKey_ = column;
    if (sorted_) tree_->sortItems(sortKey_, Qt::AscendingOrder);
}

bool ListView::ctrlClick(ListItem& row) {
    if (!usable()) return false;
    flush();
    setFocus();
    if (multiSelect_) {
        row.setSelected(!row.selected());
    } else {
        tree_->clearSelection();
        row.setSelected(true);
    }
    return true;
}

ListItem* ListView::selectedItem() const {
    flush();
    const auto selected = tree_->selectedItems();
    return selected.isEmpty() ? nullptr : rowOf(selected.front());
}

bool ListView::doubleClick(ListItem* row) {
    if (!usable()) return false;
    flush();
    setFocus();
    // A null row leaves the selection alone, and DblClick still runs. The handler is called
    // directly here, so what it throws reaches the caller.
    if (row) row->setSelected(true);
    if (DblClick) {
        auto h = DblClick;
        h();
    }
    return true;
}

}  // namespace forms
