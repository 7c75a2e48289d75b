/*
 * Fills a list with identifiers and hands back what was picked through RetVal and IdScelto. Both
 * loaders pass their entries through addEntry, which drops repeats, and end in finish, which
 * either settles the choice at once or sets the list up for picking. The button and the double
 * click then write the results and hide the window, leaving them readable until the form is
 * unloaded or reset.
 */
#include "editor/dialogs/frmSelTem.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

#include "editor/common/FieldText.h"
#include "foundation/shell/clsCtrlForms.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"
#include "platform/forms/Errors.h"
#include "platform/forms/WindowStyle.h"

namespace {


// Guards names that LoadData puts straight into its SQL text, where a space or bracket would break
// the statement. The unsigned char matters, since isalnum is undefined for negative values.
bool plainName(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_')) return false;
    return true;
}

}  // namespace

frmSelTem::frmSelTem() : Form("frmSelTem", {.caption = "Selezione poligono", .at = {0, 0, 4320, 4080}}) {
    forms::toolWindow(*this);
    ListPoligoni.tree().setHeaderHidden(true);
    cmdSeleziona.Click = [this] { select(); };
    ListPoligoni.DblClick = [this] { doubleClicked(); };
}

void frmSelTem::resetMembers() {
    RetVal.clear();
    IdScelto.clear();
    areaEvid_ = 0;
}

void frmSelTem::onLoad() {
    FormRegistry().AddForm(*this);
    RetVal.clear();
    ListPoligoni.addColumn("", "", 3300);
}

void frmSelTem::onUnload(bool&) { FormRegistry().RemForm(*this); }

void frmSelTem::onActivate() {
    if (FormRegistry().IsFormVisible(name()) == 0) FormRegistry().SetFormVisible(name(), 1);
}

void frmSelTem::onDeactivate() {
    if (!visible()) FormRegistry().SetFormVisible(name(), 0);
}

// Hiding instead of unloading lets the caller read the emptied RetVal after show() returns.
void frmSelTem::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    if (cause != forms::UnloadMode::FormControlMenu) return;
    RetVal.clear();
    cancel = true;
    hide();
}

void frmSelTem::SetCaption(const std::string& acapt) { setCaption(acapt); }

bool frmSelTem::addEntry(const std::string& id, const std::string& text, const std::string& tag) {
    // The prefix must stay exactly one character long, because select and doubleClicked remove it
    // with substr(1).
    const std::string key = "X" + id;
    if (ListPoligoni.find(key)) return false;  // keys are unique: a repeated identifier is listed once
    forms::ListItem& row = ListPoligoni.add(key, text);
    row.setTag(tag);
    row.setIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon));
    return true;
}

// count holds distinct entries, so a list with one identifier repeated is settled here too. RetVal
// then has no closing "|", and with no entries it is empty.
std::uint8_t frmSelTem::finish(std::int32_t count, const std::string& last, const std::string& lastTag,
                               std::uint8_t multi) {
    if (count <= 1) {
        RetVal = last;
        IdScelto = lastTag;
        return 1;
    }
    ListPoligoni.setMultiSelect(multi != 0);
    if (multi == 0) Label2.setVisible(false);
    return 0;
}

// The smaller of numstr and the vector's size ends the loop. Two equal texts "12" give a count of
// 1, so the answer is 1 and RetVal is "12".
std::uint8_t frmSelTem::LoadDataFromVect(const std::vector<std::string>& VettStr, std::int32_t numstr,
                                         std::int32_t AREAEVID, std::uint8_t multi) {
    areaEvid_ = AREAEVID;
    std::int32_t count = 0;
    std::string last;
    for (std::int32_t i = 0; i < numstr && i < static_cast<std::int32_t>(VettStr.size()); ++i) {
        const std::string& s = VettStr[static_cast<std::size_t>(i)];
        last = s;
        if (addEntry(s, s, s)) ++count;
    }
    return finish(count, last, last, multi);
}

std::uint8_t frmSelTem::LoadData(localdb::Database& aDb, const std::string& tblname, const std::string& IdField,
                                 const std::string& GraphField, std::int32_t AREAEVID, std::uint8_t multi) {
    areaEvid_ = AREAEVID;
    if (!plainName(tblname) || !plainName(IdField) || (!GraphField.empty() && !plainName(GraphField)))
        forms::raise(forms::InvalidProcedureCall);
    std::string sql = "SELECT [" + IdField + "]";
    if (!GraphField.empty()) sql += ", [" + GraphField + "]";
    sql += " FROM [" + tblname + "]";
    localdb::Recordset rs = aDb.openRecordset(sql, localdb::RecordsetType::ForwardOnly);
    std::int32_t count = 0;
    std::string last, lastSecond;
    while (!rs.eof()) {
        const std::string id = FieldText(rs.field(0));
        std::string second;
        if (!GraphField.empty()) {
            const core::Variant v = rs.field(1);
            const std::string text = FieldText(v);
            const double n = v.isNull() ? 0 : v.isText() ? core::leadingNumber(text) : v.toDouble();
            // A second value is kept as the tag when it is a number above 0 or longer than one
            // character. "5" and "A1" stay, while "0" leaves the tag empty.
            if (n > 0 || QString::fromStdString(text).size() > 1) second = text;
        }
        last = id;
        lastSecond = second;
        // Leading zeros go from the shown text only. The key keeps the identifier as stored, so
        // the caller gets back exactly what the table holds.
        if (addEntry(id, UtilityVarie::StripLeadingZeros(id), second)) ++count;
        rs.moveNext();
    }
    rs.close();
    return finish(count, last, lastSecond, multi);
}

// Picking "12" and "15" gives "12|15|" and the tag of the second. With nothing selected the window
// stays open.
void frmSelTem::select() {
    RetVal.clear();
    bool any = false;
    for (forms::ListItem* row : ListPoligoni.selectedItems()) {
        RetVal += row->key().substr(1) + "|";
        IdScelto = row->tag();
        any = true;
    }
    if (any) hide();
}

void frmSelTem::doubleClicked() {
    forms::ListItem* row = ListPoligoni.selectedItem();
    // There may be no selected row, and then the double click does nothing.
    if (!row) return;
    RetVal = row->key().substr(1);
    IdScelto = row->tag();
    hide();
}
