// The navigation tree of the territory window: provinces and comuni of the local TABCOM (of one
// region while "reg" is pressed), the sheets of a comune from the sheet-list cache, and the valid
// parcels of one sheet read from the server into PARTFOG.
#include "editor/shell/modMain.h"
#include "editor/territory/TreeLoading.h"
#include "editor/territory/frmItalia.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/LazyTree.h"
#include "foundation/server/QlxExt.h"
#include "foundation/server/SidSde.h"
#include "foundation/tables/TabelleFieldKebo.h"
#include "foundation/text/SqlLiteral.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"

// Loads the navigation tree level by level: provinces and comuni from TABCOM, sheets from FOGLI
// once the cache has them, and parcels from PARTFOG after a server read. The first letter of the
// expanded node's key picks the branch, and an empty key rebuilds the tree. CaricaParticelleFoglio
// refills PARTFOG for one sheet, so its rows have to be turned into nodes before another sheet is
// read; sheets_[0] records which sheet that was. The date below is the end date of rows still
// valid, and it limits both server reads.
constexpr const char* kOpenEndDate = "TO_DATE('99991231000000','YYYYMMDDHH24MISS')";

void frmItalia::CaricaAlberoNav(const std::string& key) {
    forms::TreeView& tv = TreeViewNav;
    TreeLoading::Disabled off(tv);
    modMain::Busy busy;
    SheetState& state = sheets_[0];
    const char kind = key.empty() ? '\0' : key[0];
    forms::Node* node = key.empty() ? nullptr : tv.find(key);
    if (key.empty()) {
        LazyTree::Rebuild(tv);
    } else if (kind == 'I' && node && node->tag() != "1") {
        busy.show("Caricamento provincie...");
        // printf pads the number to three digits, so province 15 gets the key "P015" and the next
        // level can cut its last three characters. DISTINCT is needed because TABCOM has a row for
        // each comune.
        std::string sql = "SELECT DISTINCT printf('%03d',ISTATP) AS P,DENO_PROV FROM TABCOM";
        std::vector<core::Variant> params;
        if (Toolbar1.button("reg").value() == 1) {
            const std::string ini = (std::filesystem::path(DataFolder) / "defaults.ini").string();
            sql += " WHERE ISTATR=?";
            // Without an entry the region is 3; a text that is no whole number goes into the query
            // as -1.
            params.emplace_back(TreeLoading::RegionNumber(IniFiles::ReadIniString("REG", "ISTAT", "3", ini)));
        }
        sql += " ORDER BY DENO_PROV";
        localdb::Recordset rs = AppContext().DbTabelle.openRecordset(sql, params, localdb::RecordsetType::ForwardOnly);
        forms::TreeView::Batch batch(tv, key);
        for (; !rs.eof(); rs.moveNext()) {
            const std::string p = rs.field(0).toString();
            LazyTree::AddLevel(tv, key, "P" + p, rs.field(1).toString(), 2);
        }
        rs.close();
        LazyTree::Loaded(tv, key);
    } else if (kind == 'P' && node && node->tag() != "1") {
        const std::string province = TreeLoading::LastChars(key, 3);
        busy.show("Caricamento comuni provincia: " + province);
        localdb::Recordset rs = AppContext().DbTabelle.openRecordset(
            "SELECT COD_NAZIONALE,NOME FROM TABCOM WHERE ISTATP=? ORDER BY NOME",
            {core::Variant(core::leadingInteger(province))}, localdb::RecordsetType::ForwardOnly);
        forms::TreeView::Batch batch(tv, key);
        for (; !rs.eof(); rs.moveNext())
            LazyTree::AddLevel(tv, key, "C" + rs.field(0).toString(), rs.field(1).toString(), 3);
        rs.close();
        LazyTree::Loaded(tv, key);
    } else if (kind == 'C' && node) {
        const std::string code = key.substr(1);
        busy.show("Caricamento fogli comune: " + code);
        clsListaFogli* cache = AppContext().TabelleListaFogli();
        std::int32_t import = cache ? cache->FogliComuneOk(code) : -1;
        // On -1 the cache is asked to fill the comune now. This also happens on the expand of a
        // loaded comune; the tag checks below only keep its nodes from being added twice.
        if (cache && import == -1) import = cache->InitFogliComune(code);
        if (import < 0 && node->tag() != "1") TreeLoading::LoadFailed(tv, key);
        if (import >= 0 && node->tag() != "1") {
            localdb::Recordset rs = AppContext().DbDichiara.openRecordset(
                "SELECT TAVOLA,ID FROM FOGLI WHERE COD_NAZIONALE=? ORDER BY COD_NAZIONALE,TAVOLA,ID",
                {core::Variant(code)}, localdb::RecordsetType::ForwardOnly);
            std::int32_t remembered = 0;
            forms::TreeView::Batch batch(tv, key);
            for (; !rs.eof(); rs.moveNext()) {
                const std::int32_t tavola = core::leadingInteger(rs.field(0).toString());
                // Rows come sorted by TAVOLA, so one comparison drops its further rows: with
                // import 7, the rows (12,40), (12,41), (13,42) give G7_40 and G7_42. A TAVOLA of 0
                // at the start is skipped too.
                if (tavola == remembered) continue;
                remembered = tavola;
                // The parcel search looks sheets up by the key from clsListaFogli::GetKey, so both
                // must be built alike.
                LazyTree::AddLevel(tv, key, "G" + std::to_string(import) + "_" + rs.field(1).toString(),
                                   UtilityVarie::FormatSheetCode(tavola, "0", "0"), 4);
            }
            rs.close();
            LazyTree::Loaded(tv, key);
        }
    } else if (kind == 'G' && node && key != state.LastSheetKey && node->parent()) {
        std::int32_t tavola = 0;
        std::string allegato, sviluppo;
        UtilityVarie::SplitSheetCode(node->text(), tavola, allegato, sviluppo);
        busy.show("Caricamento particelle foglio: " + std::to_string(tavola));
        std::string code = TreeLoading::LastChars(node->parent()->key(), 4);
        const bool read = CaricaParticelleFoglio(code, tavola);
        // The old parcels go even when the read failed, since PARTFOG is empty by then, and A1
        // onward must be free for the new sheet.
        dropSheet(tv, state);
        if (!read) {
            TreeLoading::LoadFailed(tv, key);
            return;
        }
        localdb::Recordset rs = AppContext().DbDichiara.openRecordset(
            "SELECT PARTICELLA,SUB,PART FROM PARTFOG ORDER BY PARTICELLA,SUB", localdb::RecordsetType::ForwardOnly);
        std::int32_t n = 0;
        forms::TreeView::Batch batch(tv, key);
        for (; !rs.eof(); rs.moveNext()) {
            const std::string text = UtilityVarie::FormatParcelSub(rs.field(0).toString(), rs.field(1).toString());
            // PART is null when the pair was missing from PARTTMP; such a parcel gets image 6
            // instead of 5.
            if (LazyTree::AddLevel(tv, key, "A" + std::to_string(n + 1), text, rs.field(2).isNull() ? 6 : 5, false))
                ++n;
        }
        rs.close();
        state.ParcelCount = n;
        state.LastSheetKey = key;
        LazyTree::Loaded(tv, key);
    }
}

// Queues two reads with the same condition, one into PARTFOG and one into PARTTMP, and runs them
// as one block, where 0 means success. PART is then set to 1 on the PARTFOG rows whose PARTICELLA
// and SUB also came into PARTTMP. Returns false after a failed block, with both tables emptied.
bool frmItalia::CaricaParticelleFoglio(std::string& codNazionale, std::int32_t& tavola) {
    localdb::Database& db = AppContext().DbDichiara;
    db.execute("DELETE FROM PARTFOG");
    db.execute("DELETE FROM PARTTMP");
    const std::string where = "COD_NAZIONALE=" + SqlLiteral::Quote(codNazionale) +
                              " AND TAVOLA=" + UtilityVarie::ToText(core::Variant(tavola)) +
                              " AND DATA_FINE_VAL=" + kOpenEndDate;
    SidSde::AppendSdeBlockAdd(0, TreeLoading::TableName(2) + "|*COD_NAZIONALE|COD_NAZIONALE,TAVOLA,PARTICELLA,SUB|" + where,
                              db.name(), "PARTFOG", "", "", 0, 0, 0, 0, 0, 0, "");
    SidSde::AppendSdeBlockAdd(0, TreeLoading::TableName(1) + "|*PARTICELLA|PARTICELLA,SUB|" + where, db.name(), "PARTTMP", "", "",
                              0, 0, 0, 0, 0, 0, "");
    // The old mode is kept and put back after the block, whether it succeeded or not.
    const std::int32_t mode = QlxExt::SetMapMode(0);
    const bool read = SidSde::AppendSdeBlockGo(QlxExt::MapHandle(), 0, 0, 0, 0, 0, 0, 0, 0, 0) == 0;
    if (read) db.execute("UPDATE PARTFOG SET PART=1 WHERE (PARTICELLA,SUB) IN (SELECT PARTICELLA,SUB FROM PARTTMP)");
    QlxExt::SetMapMode(mode);
    // A run that failed half way leaves no parcels that would pass for the whole sheet.
    if (!read) db.execute("DELETE FROM PARTFOG");
    db.execute("DELETE FROM PARTTMP");
    return read;
}
