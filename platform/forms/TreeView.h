#pragma once
// A tree of keyed nodes on a QTreeWidget. Keys follow ListView's rules (unique, case-sensitive,
// "" for none, no numbers): KeyNotUnique for a key that exists, ElementNotFound for a relative or
// key that does not; find() answers null instead. Setting Expanded by code raises Expand (or
// Collapse) exactly as the person's click does; setting it to what it is raises nothing.
// A node's image is its 1-based index in the view's image list (0: none). MouseDown comes with
// the button (1 left, 2 right, 4 middle), the shift state and the position in twips inside the
// view, before the view selects anything; hitTest gives the node at a position.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <QIcon>
#include <vector>

#include "platform/forms/Control.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace forms {

class TreeView;

enum class Relationship { First = 0, Last = 1, Next = 2, Previous = 3, Child = 4 };

class Node {
public:
    Node(TreeView& view, QTreeWidgetItem* item, std::string key, int image);
    const std::string& key() const { return key_; }
    std::string text() const;
    void setText(const std::string& text);
    const std::string& tag() const { return tag_; }
    void setTag(const std::string& tag) { tag_ = tag; }
    int image() const { return image_; }
    void setImage(int image);

    bool expanded() const;
    void setExpanded(bool expanded);
    bool selected() const;
    void setSelected(bool selected);

    Node* parent() const;
    Node* child() const;  // first child
    Node* next() const;   // next sibling
    Node* previous() const;
    int children() const;

    QTreeWidgetItem& item() const { return *item_; }

private:
    TreeView& view_;
    QTreeWidgetItem* item_;
    std::string key_;
    std::string tag_;
    int image_;
};

struct TreeViewDesign {
    Geometry at{};
    std::vector<QIcon> images{};
    bool enabled = true;
    bool visible = true;
    std::string tag{};
};

class TreeView : public Control {
public:
    TreeView(Form& form, std::string name, TreeViewDesign design = {});
    ~TreeView() override;

    // Adds a node placed by `relationship` to the node keyed `relative`; with no relative, at the
    // top level (First or else Last). Child appends as the last child.
    Node& add(const std::string& relative, Relationship relationship, const std::string& key,
              const std::string& text, int image = 0);
    // The node as the last child of `relative`, given its one first child at once (a lazy tree's
    // placeholder): both go into the view in one insertion. Keys as for add().
    Node& addWithChild(const std::string& relative, const std::string& key, const std::string& text, int image,
                       const std::string& childKey, const std::string& childText, int childImage = 0);
    // A top-level node at the end.
    Node& add(const std::string& key, const std::string& text, int image = 0) {
        return add(std::string(), Relationship::Last, key, text, image);
    }
    Node* find(const std::string& key) const;
    Node& node(const std::string& key) const;
    // Removes the node and everything under it.
    void remove(const std::string& key);
    void clear();
    int count() const { return static_cast<int>(nodes_.size()); }
    Node* selectedItem() const;
    Node* nodeOf(const QTreeWidgetItem* item) const;
    // The node at a position in twips inside the view; null where there is none.
    Node* hitTest(int x, int y) const;
    // The person presses `button` over the node: MouseDown at the middle of its row, then the
    // node becomes the selected one. Nothing, and false, when the view cannot be reached.
    bool mouseDownOn(Node& node, int button = 1);

    // While a batch lives, the children added as last children of its node (add with Child, or
    // addWithChild) wait and go into the view in one insertion at its end (or at the next remove
    // or clear). Meanwhile they are found by key but are not yet in the view.
    class Batch {
    public:
        Batch(TreeView& view, const std::string& parentKey);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        TreeView& view_;
    };

    std::function<void(Node&)> Expand;
    std::function<void(Node&)> Collapse;
    std::function<void(int button, int shift, int x, int y)> MouseDown;

    QTreeWidget& tree() const { return *tree_; }

private:
    friend class Node;
    void formUnloaded() override;
    void forget(QTreeWidgetItem* item);
    void raiseExpanded(Node& node, bool expanded);
    void applyImage(Node& node) const;
    Node& remember(QTreeWidgetItem* item, const std::string& key, int image);
    void appendChild(QTreeWidgetItem& parent, QTreeWidgetItem* child);
    void flush();
    QTreeWidgetItem* batchParent_ = nullptr;
    std::vector<QTreeWidgetItem*> pending_;
    QTreeWidget* tree_;
    std::vector<QIcon> images_;
    QObject* mouseFilter_ = nullptr;
    std::unordered_map<const QTreeWidgetItem*, std::unique_ptr<Node>> nodes_;
    std::unordered_map<std::string, Node*> keys_;
};

}  // namespace forms
