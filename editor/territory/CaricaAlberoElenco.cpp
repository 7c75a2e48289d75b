// The work-list tree of the territory window: the rows of the work list chosen in the version
// strip, by province, comune, sheet and parcel down to the units, each level one remote select.
// "flt" keeps the rows not yet worked, "onlyvali" those with a kind-7 anomaly at the version date.
#include "editor/shell/modMain.h"
#include "editor/territory/TreeLoading.h"
#include "editor/territory/frmItalia.h"
#include "editor/territory/frmVersioni.h"
#include "foundation/TransitSelect.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/forms/LazyTree.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/prompt/Prompter.h"

// Fills one level of the work-list tree each time a node is expanded, picked by the first letter
// of its key: I, P, C, G or A from the root down; an empty key rebuilds the tree. narrow() extends
// the shared table list and filter, so each branch calls it before putting its SQL together, and
// read() then leaves the result in rows. A level that was read is marked loaded, a failed one is
// folded. sheets_[1] remembers the sheet that holds parcels, and dropSheet empties it before
// another is filled.
void frmItalia::CaricaAlberoElenco(const std::string& key) {
    forms::TreeView& tv = TreeViewElenco;
    std::string source = TreeLoading::TableName(5) + " A";
    // A click on either filter button rebuilds the tree, so levels already open were read with the
    // same filters as the one loaded now.
    std::string filter = Toolbar2.button("flt").value() == 1 ? " AND DATA_LAV IS NULL" : "";
    const bool onlyValid = Toolbar2.button("onlyvali").value() == 1;
    TreeLoading::Disabled off(tv);
    modMain::Busy busy;
    SheetState& state = sheets_[1];
    const char kind = key.empty() ? '\0' : key[0];
    forms::Node* node = key.empty() ? nullptr : tv.find(key);
    if (key.empty()) {
        LazyTree::Rebuild(tv);
        return;
    }
    // Tag "1" marks a loaded node: a second expand runs no select and adds no duplicates.
    if (!node || node->tag() == "1" || (kind != 'I' && kind != 'P' && kind != 'C' && kind != 'G' && kind != 'A'))
        return;
    const std::string list = UtilityVarie::ToText(core::Variant(VersionStrip().GetIdLav()));
    const std::string anomaly = " AND B.TIPO_ANOM=7 AND A.COD_NAZIONALE=B.COD_NAZIONALE";
    auto anomalyOfParcels = [&] {
        return anomaly + " AND A.FOGLIO=B.FOGLIO AND check_gis_data.ANOMALIA7(B.COD_NAZIONALE,B.FOGLIO,A.PARTICELLA,"
                         "A.SUB,TO_DATE('" + VersionStrip().GetDataImpostata() + "','YYYYMMDDHH24MISS'))=1";
    };
    // The join goes in only while "onlyvali" is down. A second call in one load would list alias B
    // twice, so each branch calls it once.
    auto narrow = [&](const std::string& condition) {
        if (!onlyValid) return;
        source += ", " + TreeLoading::TableName(26) + " B";
        filter += condition;
    };
    std::vector<std::string> rows;
    auto read = [&](const std::string& sql, int columns) {
        if (TransitSelect(sql, columns, rows, [this] { refresh(); })) return true;
        TreeLoading::LoadFailed(tv, key);
        return false;
    };

    if (kind == 'I') {
        if (VersionStrip().GetIdLav() == 0) {
            prompt::MsgBox("Selezionare un elenco di lavorazione!", prompt::Exclamation);
            // Folded without the loaded mark, the root can be expanded again once a list is
            // chosen.
            node->setExpanded(false);
            return;
        }
        busy.show("Caricamento provincie elenco...");
        narrow(" AND B.TIPO_ANOM=7 AND A.ISTATP=B.ISTAT_Prov");
        // GROUP BY brings a province down to one row, including the repeats that the join with B
        // adds.
        if (read("SELECT A.ISTATP FROM " + source + " WHERE A.id_lav=" + list + filter + " GROUP BY A.ISTATP", 1)) {
            TreeLoading::AddProvinces(tv, key, rows, "Nessuna provincia in lavorazione");
            LazyTree::Loaded(tv, key);
        }
    } else if (kind == 'P') {
        busy.show("Caricamento comuni provincia da elenco: " + TreeLoading::LastChars(key, 3));
        narrow(anomaly);
        // Province keys hold three digits: "P015" puts ISTATP=015 into the SQL, which reads as the
        // number 15.
        if (read("SELECT A.COD_NAZIONALE FROM " + source + " WHERE A.id_lav=" + list + " AND A.ISTATP=" +
                     key.substr(1) + filter + " GROUP BY A.ISTATP,A.COD_NAZIONALE",
                 1)) {
            TreeLoading::AddComuni(tv, key, rows);
            LazyTree::Loaded(tv, key);
        }
    } else if (kind == 'C') {
        const std::string code = key.substr(1);
        busy.show("Caricamento fogli comune da elenco: " + code);
        narrow(anomaly + " AND A.FOGLIO=B.FOGLIO");
        if (read("SELECT A.FOGLIO FROM " + source + " WHERE A.ID_LAV=" + list + " AND A.COD_NAZIONALE=" +
                     SqlLiteral::Quote(code) + filter + " GROUP BY A.FOGLIO",
                 1)) {
            TreeLoading::AddSheets(tv, key, code, rows);
            LazyTree::Loaded(tv, key);
        }
    } else if (kind == 'G' && node->parent()) {
        const std::string code = node->parent()->key().substr(1);
        // The key ends in the sheet as four digits: under comune "CH501" the key "GH5010012" gives
        // code H501 and sheet 0012, the number 12 in the SQL.
        const std::string sheet = TreeLoading::LastChars(key, 4);
        busy.show("Caricamento particelle foglio da elenco: " + code + ", " + sheet);
        if (key != state.LastSheetKey) {
            // Every sheet numbers its parcels from A1, so the old ones must go before new ones are
            // added under the same keys.
            dropSheet(tv, state);
            narrow(anomalyOfParcels());
            if (read("SELECT A.PARTICELLA,A.SUB FROM " + source + " WHERE A.ID_LAV=" + list +
                         " AND A.COD_NAZIONALE=" + SqlLiteral::Quote(code) + " AND A.FOGLIO=" + sheet + filter +
                         " GROUP BY A.PARTICELLA,A.SUB",
                     2)) {
                // n grows only when a node was added, so the keys run A1 to An without gaps, the
                // range dropSheet later removes.
                std::int32_t n = 0;
                forms::TreeView::Batch batch(tv, key);
                for (const std::string& r : rows)
                    if (LazyTree::AddLevel(tv, key, "A" + std::to_string(n + 1), TreeLoading::ParcelText(r), 5, true,
                                           "Errore", 7))
                        ++n;
                TreeLoading::SheetLoaded(tv, key, state, n);
            }
        }
    } else if (kind == 'A' && node->parent() && node->parent()->parent()) {
        busy.show("Caricamento unimm da elenco");
        std::string part, sub;
        // The key holds only a running number such as A3, so the parcel and sub are taken back
        // from the node's text.
        UtilityVarie::SplitParcelSub(node->text(), part, sub);
        const std::string code = node->parent()->parent()->key().substr(1);
        const std::string sheet = TreeLoading::LastChars(node->parent()->key(), 4);
        narrow(anomalyOfParcels());
        if (read("SELECT A.UNIMM FROM " + source + " WHERE NOT(A.UNIMM IS NULL) AND A.ID_LAV=" + list +
                     " AND A.COD_NAZIONALE=" + SqlLiteral::Quote(code) + " AND A.FOGLIO=" + sheet +
                     " AND A.PARTICELLA=" + SqlLiteral::Quote(part) + " AND A.SUB=" + SqlLiteral::Quote(sub) + filter +
                     " GROUP BY A.UNIMM",
                 1)) {
            // A separator keeps the units of parcel 1 and 11 apart (U1_12, U11_2).
            const std::string running = key.substr(1);
            forms::TreeView::Batch batch(tv, key);
            for (const std::string& unit : rows) LazyTree::AddLevel(tv, key, "U" + running + "_" + unit, unit, 7, false);
            // Keyed with the whole parent key, UA3 under A3, the note cannot clash with a unit key
            // such as U3_12.
            if (rows.empty()) LazyTree::AddLevel(tv, key, "U" + key, "Nessuna UIU", 7, false);
            LazyTree::Loaded(tv, key);
        }
    } else {
        return;
    }
}
