/*
 * Wraps a QTreeWidget in keyed Node objects and turns Qt's signals and mouse presses into the
 * view's handlers. Each registered item has one Node, owned by nodes_; keys_ holds plain pointers
 * into it for nodes with a non-empty key, so the two maps must change together. Adding builds an
 * item, checks its keys, places it and registers it through remember; removing drops the records
 * first and then deletes the items. Children added to the current batch's parent wait in pending_
 * until flush puts them into the widget.
 */
#include "platform/forms/TreeView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

#include "platform/forms/Dispatch.h"
#include "platform/forms/Errors.h"
#include "platform/forms/ListView.h"

namespace forms {

// ---- Node

Node::Node(TreeView& view, QTreeWidgetItem* item, std::string key, int image)
    : view_(view), item_(item), key_(std::move(key)), image_(image) {}

std::string Node::text() const { return item_->text(0).toStdString(); }
void Node::setText(const std::string& text) { item_->setText(0, QString::fromStdString(text)); }

bool Node::expanded() const { return item_->isExpanded(); }

// Blocking the widget's signals keeps the itemExpanded and itemCollapsed connections from raising
// the event as well, so the handler runs once, from the direct call below.
void Node::setExpanded(bool expanded) {
    if (expanded == this->expanded()) return;
    {
        QSignalBlocker block(view_.tree_);
        item_->setExpanded(expanded);
    }
    view_.raiseExpanded(*this, expanded);
}

bool Node::selected() const { return item_->isSelected(); }

// Selecting goes through the current item, so the keyboard position moves along with the
// selection. Deselecting leaves the current item where it is.
void Node::setSelected(bool selected) {
    if (selected)
        view_.tree_->setCurrentItem(item_);
    else
        item_->setSelected(false);
}

Node* Node::parent() const { return item_->parent() ? view_.nodeOf(item_->parent()) : nullptr; }

Node* Node::child() const { return item_->childCount() ? view_.nodeOf(item_->child(0)) : nullptr; }

// A top-level item has no parent item, so its position must come from the tree widget itself.
Node* Node::next() const {
    QTreeWidgetItem* p = item_->parent();
    if (p) {
        int i = p->indexOfChild(item_);
        return i + 1 < p->childCount() ? view_.nodeOf(p->child(i + 1)) : nullptr;
    }
    int i = view_.tree_->indexOfTopLevelItem(item_);
    return i + 1 < view_.tree_->topLevelItemCount() ? view_.nodeOf(view_.tree_->topLevelItem(i + 1)) : nullptr;
}

Node* Node::previous() const {
    QTreeWidgetItem* p = item_->parent();
    int i = p ? p->indexOfChild(item_) : view_.tree_->indexOfTopLevelItem(item_);
    // 0 is the first sibling; -1 means the item is in no list, as while it waits in a batch.
    if (i <= 0) return nullptr;
    return view_.nodeOf(p ? p->child(i - 1) : view_.tree_->topLevelItem(i - 1));
}

int Node::children() const { return item_->childCount(); }

void Node::setImage(int image) {
    image_ = image;
    view_.applyImage(*this);
}

// ---- mouse presses on the view, seen before the view handles them

namespace {

class MouseDownFilter : public QObject {
public:
    MouseDownFilter(QObject* parent, TreeView& view) : QObject(parent), view_(view) {}
    // Returns false on every path, so the view still gets the press and does its own selecting
    // after the handler has run.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !view_.MouseDown) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const int button = e->button() == Qt::LeftButton ? 1 : e->button() == Qt::RightButton ? 2 : 4;
        const auto m = e->modifiers();
        // The bits add up: Shift with Ctrl gives 3, all three keys give 7.
        const int shift = (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
        const QPoint at = e->position().toPoint();
        // A copy is called, so a handler that replaces or clears MouseDown does not destroy the
        // function while it runs.
        auto h = view_.MouseDown;
        dispatch([&] { h(button, shift, pixelsToTwips(at.x()), pixelsToTwips(at.y())); });
        return false;
    }

private:
    TreeView& view_;
};

// The handler of an expand or collapse by the person keeps the keyboard in the tree: the loading
// it does (busy texts, refreshes, enabled buttons) may move Qt's focus to another control of the
// window, and the next arrow key would then switch a tab. Focus that went to another window
// (a box, a dialog) stays there.
void keepFocusIn(QTreeWidget* tree, const std::function<void()>& handler) {
    // Read before the handler runs, because afterwards the focus may already have moved. A tree
    // that did not have the focus is not given it.
    const bool had = tree->hasFocus();
    handler();
    if (!had) return;
    auto giveBack = [t = QPointer<QTreeWidget>(tree)] {
        if (!t || t->hasFocus() || !t->isVisible() || !t->isEnabled()) return;
        // No focus widget at all also counts as lost focus, and the tree takes it back.
        QWidget* now = QApplication::focusWidget();
        if (now && now->window() != t->window()) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != t->window()) return;
        t->setFocus(Qt::OtherFocusReason);
    };
    giveBack();
    QTimer::singleShot(0, tree, giveBack);  // a change of focus that Qt posts comes later
}

}  // namespace

// ---- TreeView

TreeView::TreeView(Form& form, std::string name, TreeViewDesign design)
    : Control(form, std::move(name), new QTreeWidget(&form.window()), {design.at, design.enabled, design.visible, design.tag}),
      tree_(static_cast<QTreeWidget*>(&widget())) {
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    images_ = std::move(design.images);
    mouseFilter_ = new MouseDownFilter(tree_, *this);
    // Qt delivers mouse events of a scrolling view to its viewport, so the filter has to sit
    // there; positions are then relative to the viewport, as hitTest expects. The tree is the
    // filter's parent and deletes it.
    tree_->viewport()->installEventFilter(mouseFilter_);
    // An expand by mouse or keyboard arrives here, while setExpanded calls raiseExpanded itself
    // with signals blocked. An item without a Node raises nothing.
    QObject::connect(tree_, &QTreeWidget::itemExpanded, tree_, [this](QTreeWidgetItem* i) {
        keepFocusIn(tree_, [&] {
            dispatch([&] {
                if (Node* n = nodeOf(i)) raiseExpanded(*n, true);
            });
        });
    });
    QObject::connect(tree_, &QTreeWidget::itemCollapsed, tree_, [this](QTreeWidgetItem* i) {
        keepFocusIn(tree_, [&] {
            dispatch([&] {
                if (Node* n = nodeOf(i)) raiseExpanded(*n, false);
            });
        });
    });
}

TreeView::~TreeView() = default;

void TreeView::formUnloaded() {
    Control::formUnloaded();
    clear();
}

// Calls a copy of the handler, so the handler may assign Expand or Collapse anew while it runs.
void TreeView::raiseExpanded(Node& node, bool expanded) {
    auto h = expanded ? Expand : Collapse;
    if (h) h(node);
}

// Gives null for an item that was never registered and for a null item, which lets callers pass
// Qt's results straight in. The Node's address stays the same when the map grows, since the map
// holds only a pointer to it.
Node* TreeView::nodeOf(const QTreeWidgetItem* item) const {
    auto it = nodes_.find(item);
    return it == nodes_.end() ? nullptr : it->second.get();
}

// Both key checks come before the item is created, so a refused key leaves nothing to undo.
// Without a relative, every relationship other than First appends at the end.
Node& TreeView::add(const std::string& relative, Relationship relationship, const std::string& key,
                    const std::string& text, int image) {
    checkKey(key);
    if (!key.empty() && keys_.count(key)) raise(KeyNotUnique);
    auto* qitem = new QTreeWidgetItem;
    qitem->setText(0, QString::fromStdString(text));
    if (relative.empty()) {
        if (relationship == Relationship::First)
            tree_->insertTopLevelItem(0, qitem);
        else
            tree_->addTopLevelItem(qitem);
    } else {
        Node* rel = find(relative);
        if (!rel) {
            // The item belongs to no tree yet, so it has to be freed here before the error leaves
            // the function.
            delete qitem;
            raise(ElementNotFound);
        }
        QTreeWidgetItem& r = rel->item();
        QTreeWidgetItem* parent = r.parent();
        auto insertAt = [&](int index) {
            if (parent)
                parent->insertChild(index, qitem);
            else
                tree_->insertTopLevelItem(index, qitem);
        };
        // Positions are taken before the insertion. With siblings A, B, C and B as the relative,
        // at is 1 and siblings is 3: Next inserts at 2, between B and C; Previous inserts at 1 and
        // pushes B to 2; Last inserts at 3.
        const int at = parent ? parent->indexOfChild(&r) : tree_->indexOfTopLevelItem(&r);
        const int siblings = parent ? parent->childCount() : tree_->topLevelItemCount();
        switch (relationship) {
        case Relationship::Child: appendChild(r, qitem); break;
        case Relationship::First: insertAt(0); break;
        case Relationship::Last: insertAt(siblings); break;
        case Relationship::Next: insertAt(at + 1); break;
        case Relationship::Previous: insertAt(at); break;
        }
    }
    return remember(qitem, key, image);
}

// Creates the Node for an item, which need not be in the view yet. A node with an empty key gets
// no entry in keys_ and can be reached only through its item or its neighbours.
Node& TreeView::remember(QTreeWidgetItem* item, const std::string& key, int image) {
    auto node = std::make_unique<Node>(*this, item, key, image);
    Node* n = node.get();
    applyImage(*n);
    nodes_[item] = std::move(node);
    if (!key.empty()) keys_[key] = n;
    return *n;
}

Node& TreeView::addWithChild(const std::string& relative, const std::string& key, const std::string& text, int image,
                             const std::string& childKey, const std::string& childText, int childImage) {
    checkKey(key);
    checkKey(childKey);
    // The last condition catches two new nodes given the same key: with "a" and "a", neither is in
    // keys_ yet, so the lookups alone would let them pass.
    if ((!key.empty() && keys_.count(key)) || (!childKey.empty() && keys_.count(childKey)) ||
        (!key.empty() && key == childKey))
        raise(KeyNotUnique);
    Node* rel = find(relative);
    if (!rel) raise(ElementNotFound);
    auto* qitem = new QTreeWidgetItem;
    qitem->setText(0, QString::fromStdString(text));
    auto* child = new QTreeWidgetItem;
    child->setText(0, QString::fromStdString(childText));
    // The child is attached while the parent is still outside the view, so appending the parent
    // later brings in both at once.
    qitem->addChild(child);
    Node& n = remember(qitem, key, image);
    remember(child, childKey, childImage);
    appendChild(rel->item(), qitem);
    return n;
}

// Only the batch's own parent defers its children; children of other nodes go in at once, even
// during a batch.
void TreeView::appendChild(QTreeWidgetItem& parent, QTreeWidgetItem* child) {
    if (&parent == batchParent_)
        pending_.push_back(child);
    else
        parent.addChild(child);
}

void TreeView::flush() {
    if (!batchParent_ || pending_.empty()) return;
    QList<QTreeWidgetItem*> items(pending_.begin(), pending_.end());
    // Emptied before the insertion, so a nested call to flush finds nothing to insert a second
    // time.
    pending_.clear();
    batchParent_->addChildren(items);
}

// Flushing first puts children still waiting from an earlier batch under their own parent before
// batchParent_ changes. An unknown key leaves it null, and children then go in directly.
TreeView::Batch::Batch(TreeView& view, const std::string& parentKey) : view_(view) {
    view_.flush();
    Node* n = view_.find(parentKey);
    view_.batchParent_ = n ? &n->item() : nullptr;
}

// There is one batch parent per view, so the end of an inner batch also ends deferral for an outer
// one.
TreeView::Batch::~Batch() {
    view_.flush();
    view_.batchParent_ = nullptr;
}

void TreeView::applyImage(Node& node) const {
    const int i = node.image();
    // With three images, 3 picks images_[2], while 0, 4 or a negative number clears the icon.
    node.item().setIcon(0, i >= 1 && i <= static_cast<int>(images_.size()) ? images_[i - 1] : QIcon());
}

Node* TreeView::hitTest(int x, int y) const {
    return nodeOf(tree_->itemAt(twipsToPixels(x), twipsToPixels(y)));
}

bool TreeView::mouseDownOn(Node& node, int button) {
    if (!usable()) return false;
    // Scrolling comes first, because the row's rectangle is measured inside the viewport and would
    // lie outside it for a row out of sight.
    tree_->scrollToItem(&node.item());
    const QRect r = tree_->visualItemRect(&node.item());
    if (MouseDown) MouseDown(button, 0, pixelsToTwips(r.center().x()), pixelsToTwips(r.center().y()));
    if (find(node.key()) == &node) node.setSelected(true);
    return true;
}

Node* TreeView::find(const std::string& key) const {
    auto it = keys_.find(key);
    return it == keys_.end() ? nullptr : it->second;
}

Node& TreeView::node(const std::string& key) const {
    Node* n = find(key);
    if (!n) raise(ElementNotFound);
    return *n;
}

// Drops the records of a whole subtree but deletes no item. It walks the children through the
// items, so it must run while they still exist.
void TreeView::forget(QTreeWidgetItem* item) {
    for (int i = 0; i < item->childCount(); ++i) forget(item->child(i));
    auto it = nodes_.find(item);
    if (it == nodes_.end()) return;
    // The key string lives in the Node, so its entry in keys_ has to go before the Node does.
    if (!it->second->key().empty()) keys_.erase(it->second->key());
    nodes_.erase(it);
}

void TreeView::remove(const std::string& key) {
    // Waiting children enter the tree first, so that they are forgotten and deleted along with
    // their parent.
    flush();
    QTreeWidgetItem* item = &node(key).item();
    // If the batch's parent is the removed node or lies anywhere under it, the pointer would
    // dangle; set to null, it makes later children go in directly.
    for (QTreeWidgetItem* at = batchParent_; at; at = at->parent())
        if (at == item) batchParent_ = nullptr;
    forget(item);
    QSignalBlocker block(tree_);
    // Deleting an item also deletes its children and takes it out of the widget. The blocked
    // signals keep handlers from running halfway through.
    delete item;
}

void TreeView::clear() {
    // Items still waiting belong to no tree, so clearing the widget would not free them; flushing
    // hands them over first.
    flush();
    batchParent_ = nullptr;
    QSignalBlocker block(tree_);
    tree_->clear();
    nodes_.clear();
    keys_.clear();
}

Node* TreeView::selectedItem() const {
    const auto selected = tree_->selectedItems();
    return selected.isEmpty() ? nullptr : nodeOf(selected.front());
}

}  // namespace forms
