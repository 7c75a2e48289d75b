/*
 * Runs a single-selection list on a QListWidget that holds the row texts, while data_ holds one
 * number per row beside it. addItem, removeItem and clear change both together, so an index
 * checked against listCount() fits either. A person's clicks and presses arrive through Qt and run
 * their handlers under dispatch(); click(), mouseDown() and setListIndex() call the handlers
 * directly, so an exception there reaches the caller.
 */
#include "platform/forms/ListBox.h"

#include <QListWidget>
#include <QMouseEvent>

#include "platform/forms/Dispatch.h"
#include "platform/forms/Errors.h"

namespace forms {
namespace {

// MouseDown from the list's presses; a right press is kept from Qt, which would select the row.
class ListMouseFilter : public QObject {
public:
    ListMouseFilter(QObject* parent, ListBox& list) : QObject(parent), list_(list) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 4;
        const auto m = e->modifiers();
        const int shift =
            (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
        const QPoint at = e->position().toPoint();
        if (list_.MouseDown) {
            // The handler runs from a copy, so it may replace or clear MouseDown while it is
            // running.
            auto h = list_.MouseDown;
            dispatch([&] { h(button, shift, pixelsToTwips(at.x()), pixelsToTwips(at.y())); });
        }
        return button == 2;
    }

private:
    ListBox& list_;
};

}  // namespace

ListBox::ListBox(Form& form, std::string name, ListBoxDesign design)
    : Control(form, std::move(name), new QListWidget(&form.window()), {design.at, design.enabled, design.visible, {}}),
      list_(static_cast<QListWidget*>(&widget())) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->viewport()->installEventFilter(new ListMouseFilter(list_, *this));
    // itemClicked comes from the mouse alone, not from setCurrentRow, which is why setListIndex
    // and click call Click themselves.
    QObject::connect(list_, &QListWidget::itemClicked, list_, [this](QListWidgetItem*) {
        if (Click) {
            auto h = Click;
            dispatch(h);
        }
    });
}

void ListBox::formUnloaded() {
    Control::formUnloaded();
    clear();
}

void ListBox::addItem(const std::string& text) {
    list_->addItem(QString::fromStdString(text));
    data_.push_back(0);
    newIndex_ = listCount() - 1;
}

int ListBox::listCount() const { return list_->count(); }

std::string ListBox::list(int index) const {
    // A row that does not exist reads as empty text, whereas itemData raises an error.
    if (index < 0 || index >= listCount()) return {};
    return list_->item(index)->text().toStdString();
}

std::int32_t ListBox::itemData(int index) const {
    if (index < 0 || index >= listCount()) raise(InvalidPropertyArrayIndex);
    return data_[static_cast<std::size_t>(index)];
}

void ListBox::setItemData(int index, std::int32_t data) {
    if (index < 0 || index >= listCount()) raise(InvalidPropertyArrayIndex);
    data_[static_cast<std::size_t>(index)] = data;
}

int ListBox::listIndex() const { return list_->currentRow(); }

void ListBox::setListIndex(int index) {
    if (index < -1 || index >= listCount()) raise(InvalidPropertyValue);
    // Choosing the current row again raises no Click; a real change does, including -1, which
    // clears the selection.
    if (index == listIndex()) return;
    list_->setCurrentRow(index);
    if (Click) {
        auto h = Click;
        h();
    }
}

void ListBox::clear() {
    list_->clear();
    data_.clear();
    newIndex_ = -1;
}

void ListBox::removeItem(int index) {
    if (index < 0 || index >= listCount()) raise(InvalidProcedureCall);
    const bool selected = index == listIndex();
    delete list_->takeItem(index);
    data_.erase(data_.begin() + index);
    // Taking out the current row makes Qt move to a neighbour, so the selection is cleared,
    // without a Click.
    if (selected) list_->setCurrentRow(-1);
}

bool ListBox::mouseDown(int button, int x, int y) {
    if (!usable()) return false;
    if (MouseDown) {
        auto h = MouseDown;
        h(button, 0, x, y);
    }
    return true;
}

int ListBox::rowAt(int x, int y) const {
    // Twips become viewport pixels first: (150, 300) looks up pixel (10, 20).
    const QModelIndex at = list_->indexAt(QPoint(twipsToPixels(x), twipsToPixels(y)));
    return at.isValid() ? at.row() : -1;
}

bool ListBox::click(int index) {
    if (!usable() || index < 0 || index >= listCount()) return false;
    setFocus();
    // Unlike setListIndex, Click follows even when this row was already current.
    list_->setCurrentRow(index);
    if (Click) {
        auto h = Click;
        h();
    }
    return true;
}

}  // namespace forms
