#pragma once
// The conventions of the territory trees that are filled one level at a time: a node whose
// children are not loaded has one placeholder child (empty text, key "NOK" and the node's key
// without its first letter; the root "ITALIA" has "NOK"); a node whose children are loaded carries
// the tag "1". A key already in the tree is never added twice.
//
//     LazyTree::Rebuild(tree);                                  // "ITALIA" with its placeholder
//     LazyTree::AddLevel(tree, "ITALIA", "P012", "VARESE", 2);  // the province and its placeholder
//     LazyTree::Loaded(tree, "ITALIA");                         // tag "1", placeholder gone
#include <string>

#include "platform/forms/TreeView.h"

namespace LazyTree {

inline std::string PlaceholderKey(const std::string& key) { return key == "ITALIA" ? "NOK" : "NOK" + key.substr(1); }

// Empties the tree and adds the root "ITALIA" "Italia" (image 1) with its placeholder.
inline void Rebuild(forms::TreeView& tree) {
    tree.clear();
    tree.add("ITALIA", "Italia", 1);
    tree.add("ITALIA", forms::Relationship::Child, "NOK", "");
}

// The node as the last child of `parent`, with its placeholder when `withPlaceholder`; null, and
// nothing added, when the key is already in the tree.
inline forms::Node* AddLevel(forms::TreeView& tree, const std::string& parent, const std::string& key,
                             const std::string& text, int image, bool withPlaceholder = true,
                             const std::string& placeholderText = "", int placeholderImage = 0) {
    if (tree.find(key) || (withPlaceholder && tree.find(PlaceholderKey(key)))) return nullptr;
    if (withPlaceholder)
        return &tree.addWithChild(parent, key, text, image, PlaceholderKey(key), placeholderText, placeholderImage);
    return &tree.add(parent, forms::Relationship::Child, key, text, image);
}

// Removes a node when it is there.
inline void RemoveIfThere(forms::TreeView& tree, const std::string& key) {
    if (tree.find(key)) tree.remove(key);
}

// Marks the node loaded and removes its placeholder (when there).
inline void Loaded(forms::TreeView& tree, const std::string& key) {
    if (forms::Node* n = tree.find(key)) n->setTag("1");
    RemoveIfThere(tree, PlaceholderKey(key));
}

}  // namespace LazyTree
