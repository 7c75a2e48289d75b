// The transformations tree of the territory window: the pending cadastral transformations by
// province, comune and sheet, down to the generated parcels ("Generate") or the generating ones
// ("Generatrici"); each level one remote select, repeats next to each other shown once.
#include "editor/shell/modMain.h"
#include "editor/territory/TreeLoading.h"
#include "editor/territory/frmItalia.h"
#include "foundation/TransitSelect.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/forms/LazyTree.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"

// Answers each expand in the transformations tree with the level below, chosen by the first letter
// of the node's key; an empty key rebuilds the tree. Each select takes the rows with FLAG_LAVO '0'
// and goes through read(), which fills rows or folds the node on failure. Parcels end the tree
// here and get no children. sheets_[2] names the sheet whose parcels are shown, and it is emptied
// before the next sheet is read, because parcel keys are numbered anew for each sheet.
void frmItalia::CaricaAlberoFraz(const std::string& key) {
    forms::TreeView& tv = TreeViewFraz;
    const std::string table = TreeLoading::TableName(35);
    TreeLoading::Disabled off(tv);
    modMain::Busy busy;
    SheetState& state = sheets_[2];
    const char kind = key.empty() ? '\0' : key[0];
    forms::Node* node = key.empty() ? nullptr : tv.find(key);
    if (key.empty()) {
        LazyTree::Rebuild(tv);
        return;
    }
    if (!node || node->tag() == "1" || (kind != 'I' && kind != 'P' && kind != 'C' && kind != 'G')) return;
    std::vector<std::string> rows;
    auto read = [&](const std::string& sql, int columns) {
        if (TransitSelect(sql, columns, rows, [this] { refresh(); })) return true;
        TreeLoading::LoadFailed(tv, key);
        return false;
    };

    if (kind == 'I') {
        busy.show("Caricamento provincie frazionamenti...");
        if (read("SELECT ISTATP FROM " + table + " WHERE " + " FLAG_LAVO='0'" + " GROUP BY ISTATP", 1)) {
            TreeLoading::AddProvinces(tv, key, rows, "Nessuna provincia");
            LazyTree::Loaded(tv, key);
        }
    } else if (kind == 'P') {
        busy.show("Caricamento comuni provincia da frazionare: " + TreeLoading::LastChars(key, 3));
        if (read("SELECT COD_NAZIONALE FROM " + table + " WHERE ISTATP=" + key.substr(1) + " AND FLAG_LAVO='0'" +
                     " GROUP BY ISTATP,COD_NAZIONALE",
                 1)) {
            TreeLoading::AddComuni(tv, key, rows);
            LazyTree::Loaded(tv, key);
        }
    } else if (kind == 'C') {
        const std::string code = key.substr(1);
        busy.show("Caricamento fogli comune da frazionare: " + code);
        if (read("SELECT FOGLIO FROM " + table + " WHERE COD_NAZIONALE=" + SqlLiteral::Quote(code) +
                     " AND FLAG_LAVO='0'" + " GROUP BY ISTATP,COD_NAZIONALE,FOGLIO",
                 1)) {
            TreeLoading::AddSheets(tv, key, code, rows);
            LazyTree::Loaded(tv, key);
        }
    } else if (kind == 'G' && node->parent()) {
        const std::string code = node->parent()->key().substr(1);
        const std::string sheet = TreeLoading::LastChars(key, 4);
        busy.show("Caricamento particelle foglio da frazionare: " + code + ", " + sheet);
        if (key != state.LastSheetKey) {
            // The old parcels go before the read: if it fails, no sheet counts as loaded and the
            // folded node can be expanded again.
            dropSheet(tv, state);
            // A click on either option rebuilds this tree, so parcels of the two column pairs do
            // not stand side by side.
            const std::string columns = optGenerate.value() ? "PART_FIGLIA,SUB_FIGLIA" : "PART_MADRE,SUB_MADRE";
            if (read("SELECT " + columns + " FROM " + table + " WHERE COD_NAZIONALE=" + SqlLiteral::Quote(code) +
                         " AND FOGLIO=" + sheet + " AND FLAG_LAVO='0'",
                     2)) {
                std::int32_t n = 0;
                std::string last;
                forms::TreeView::Batch batch(tv, key);
                for (const std::string& r : rows) {
                    const std::string text = TreeLoading::ParcelText(r);
                    // The select has no ORDER BY and only the previous text is compared: rows 12,
                    // 12, 15, 12 give the nodes 12, 15 and 12.
                    if (text == last) continue;
                    // A node that was not added leaves n as it is, so the next row takes the same
                    // key and the numbering has no gap.
                    if (LazyTree::AddLevel(tv, key, "A" + std::to_string(n + 1), text, 5, false)) ++n;
                    last = text;
                }
                TreeLoading::SheetLoaded(tv, key, state, n);
            }
        }
    } else {
        return;
    }
}
