#pragma once
// Small helpers the territory window's tree loaders share: the server table of a catalog id, a
// number in a fixed count of digits, the tail of a key, the tree disabled while a level loads,
// and a level whose read failed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/files/ModFileSystem.h"
#include "foundation/forms/LazyTree.h"
#include "foundation/tables/GestTabelle.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/TreeView.h"

// The one sheet of a tree whose parcel nodes are loaded.
struct SheetState {
    std::string LastSheetKey;
    std::int32_t ParcelCount = 0;
};

namespace TreeLoading {

inline std::string TableName(std::size_t id) {
    return TabelleFieldKebo::TableNames.size() > id ? TabelleFieldKebo::TableNames[id] : std::string();
}

inline std::string Digits(long long value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, value);
    return buf;
}

inline std::string LastChars(const std::string& s, std::size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

// A region code of defaults.ini as a number; -1 for a text that is no whole number.
inline std::int32_t RegionNumber(const std::string& text) {
    const auto v = core::parseNumberStrict(text);
    if (!v || *v < -2147483648.0 || *v > 2147483647.0 || *v != static_cast<double>(static_cast<std::int32_t>(*v)))
        return -1;
    return static_cast<std::int32_t>(*v);
}

// Disables the tree for the load and enables it again however the load ends.
struct Disabled {
    explicit Disabled(forms::TreeView& t) : tree(t) { tree.setEnabled(false); }
    ~Disabled() { tree.setEnabled(true); }
    Disabled(const Disabled&) = delete;
    Disabled& operator=(const Disabled&) = delete;
    forms::TreeView& tree;
};

// A level whose read failed (the access layer has said why): the node keeps its placeholder and
// no loaded mark, and is folded, so the next expand reads it again.
inline void LoadFailed(forms::TreeView& tree, const std::string& key) {
    if (forms::Node* n = tree.find(key)) n->setExpanded(false);
}

// The levels the work-list and transformations trees fill alike from the rows of a select. A level
// without rows shows its note, keyed by its letter and the parent's key.
inline void AddProvinces(forms::TreeView& tree, const std::string& key, const std::vector<std::string>& rows,
                         const std::string& note) {
    forms::TreeView::Batch batch(tree, key);
    for (const std::string& r : rows) {
        const std::string p = Digits(core::leadingInteger(r), 3);
        LazyTree::AddLevel(tree, key, "P" + p, GestTabelle::LeggiDenoProvincia(p), 2);
    }
    if (rows.empty()) LazyTree::AddLevel(tree, key, "PPPPP", note, 1, false);
}

inline void AddComuni(forms::TreeView& tree, const std::string& key, const std::vector<std::string>& rows) {
    forms::TreeView::Batch batch(tree, key);
    for (const std::string& code : rows) LazyTree::AddLevel(tree, key, "C" + code, GestTabelle::LeggiNomeComune(code), 3);
    if (rows.empty()) LazyTree::AddLevel(tree, key, "CCCCC" + key.substr(1), "Nessun comune", 3, false);
}

// Sheets keyed "G", the code and the sheet in four digits; a sheet outside 0..9999 is left out.
inline void AddSheets(forms::TreeView& tree, const std::string& key, const std::string& code,
                      const std::vector<std::string>& rows) {
    forms::TreeView::Batch batch(tree, key);
    for (const std::string& r : rows) {
        const std::int32_t sheet = core::leadingInteger(r);
        if (sheet < 0 || sheet > 9999) continue;
        LazyTree::AddLevel(tree, key, "G" + code + Digits(sheet, 4), std::to_string(sheet), 4);
    }
    if (rows.empty()) LazyTree::AddLevel(tree, key, "GGGGG" + code, "Nessun foglio", 4, false);
}

// The parcel text of a row "PARTICELLA,SUB".
inline std::string ParcelText(const std::string& row) {
    std::vector<std::string> f = ModFileSystem::SplitFields(row, ",");
    f.resize(f.size() < 2 ? 2 : f.size());
    return UtilityVarie::FormatParcelSub(f[0], f[1]);
}

// The end of a sheet's load with `count` parcel nodes: the note when there is none, the state set
// to this sheet, the sheet marked loaded.
inline void SheetLoaded(forms::TreeView& tree, const std::string& key, SheetState& state, std::int32_t count) {
    if (count == 0) {
        LazyTree::AddLevel(tree, key, "A1", "Nessuna particella", 5, false);
        count = 1;
    }
    state.ParcelCount = count;
    state.LastSheetKey = key;
    LazyTree::Loaded(tree, key);
}

}  // namespace TreeLoading
