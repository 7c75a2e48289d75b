/*
 * Lets the person pick a province and a municipality from a local database and returns codes and
 * texts through the caller's references and buffers. PickComune pads the buffers and calls
 * select_comune, which reads both tables into the shared lists, shows ComunePicker modally and,
 * after a confirmed choice, copies its result members out. The lists must be read before the
 * dialog loads, because onLoad and fillComuni take their items from them. In the dialog a province
 * choice refills the municipalities and disables OK, and a municipality choice enables it.
 */
#include "foundation/forms/lugisuti.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QStyle>

#include "platform/forms/WindowStyle.h"

#include "platform/localdb/LocalDb.h"

namespace lugisuti {

namespace {

struct ProvinceRow {
    std::int32_t istatp;
    std::string name;
    std::string abbreviation;
};

struct ComuneRow {
    std::int32_t istatp;
    std::int32_t istatc;
    std::string name;
    std::string nationalCode;
};

// The lists of the last opened database, read once per show.
struct Lists {
    std::vector<ProvinceRow> provinces;
    std::vector<ComuneRow> comuni;
};

Lists& lists() {
    static Lists l;
    return l;
}

// A null code reads as 0, the same number that stands for no initial choice.
std::int32_t toLong(const core::Variant& v) { return v.isNull() ? 0 : static_cast<std::int32_t>(v.toLong()); }
std::string toText(const core::Variant& v) { return v.isNull() ? std::string() : v.toString(); }

// Reads both tables into a local Lists and replaces the shared one only at the end, so an
// exception half-way leaves the earlier lists whole.
void readLists(const std::string& path) {
    Lists fresh;
    localdb::Database db = localdb::Database::open(path, localdb::OpenMode::ReadOnly);
    {
        // The field numbers used below follow the column order of this SELECT; a column added in
        // the middle would shift them.
        auto rs = db.openRecordset("SELECT ISTATP, DENO_PROV, SIGLA_PROV FROM PROVINCIE ORDER BY DENO_PROV",
                                   localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext())
            fresh.provinces.push_back({toLong(rs.field(0)), toText(rs.field(1)), toText(rs.field(2))});
        rs.close();
    }
    {
        auto rs = db.openRecordset("SELECT ISTATP, ISTATC, NOME, COD_NAZIONALE FROM COMUNI ORDER BY NOME",
                                   localdb::RecordsetType::ForwardOnly);
        for (; !rs.eof(); rs.moveNext())
            fresh.comuni.push_back({toLong(rs.field(0)), toLong(rs.field(1)), toText(rs.field(2)), toText(rs.field(3))});
        rs.close();
    }
    db.close();
    lists() = std::move(fresh);
}

// Writes `text` and a NUL into the buffer from its start, within its length.
void putText(std::string& buffer, const std::string& text) {
    if (buffer.empty()) return;
    // One byte is held back for the NUL. When the text is cut, the loop below steps back while the
    // first byte left out is a UTF-8 continuation byte, so no character is split. With a 5-byte
    // buffer and a 5-byte text whose fourth character takes two bytes, n starts at 4, drops to 3,
    // and three characters and the NUL are written.
    std::size_t n = std::min(text.size(), buffer.size() - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    // Replaces n bytes by n bytes, so the buffer keeps its length and whatever follows the NUL
    // stays as it was.
    buffer.replace(0, n, text, 0, n);
    buffer[n] = '\0';
}

// The open list of `box` as wide as its longest item, never narrower than the box.
void fitOpenList(forms::ComboBox& box) {
    QComboBox& combo = box.combo();
    QAbstractItemView* view = combo.view();
    const int scrollBar = combo.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Room for the longest item, the scroll bar, the frame on both sides and 8 pixels to spare: an
    // item of 180 with a scroll bar of 16 and a frame of 1 gives 206. The width depends on the
    // items, so this has to run after the box is filled.
    const int widest = view->sizeHintForColumn(0) + scrollBar + 2 * view->frameWidth() + 8;
    view->setMinimumWidth(std::max(combo.width(), widest));
}

// Without a NUL, find gives npos and the whole string comes back.
std::string beforeNul(const std::string& s) { return s.substr(0, s.find('\0')); }

// Strips spaces only, at both ends; tabs and other white space stay. A text of nothing but spaces
// becomes empty.
std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

}  // namespace

ComunePicker::ComunePicker() : Form("ComunePicker", {.caption = "Seleziona comune", .at = {0, 0, 5100, 2430}}) {
    cboProvincia.Click = [this] { ProvinceChosen(); };
    cboComune.Click = [this] { ComuneChosen(); };
    cmdOK.Click = [this] { Confirm(); };
    // Leaves confirmed untouched at false, which select_comune reports as 1.
    cmdCancel.Click = [this] { hide(); };
    forms::fixedDialog(*this);
}

// Fills the provinces from the shared lists and applies the initial choice. An initial
// municipality counts only when its province was found, because the second box is empty until
// then.
void ComunePicker::onLoad() {
    cmdOK.setEnabled(false);
    abbreviations_.clear();
    cboProvincia.clear();
    std::int32_t select = -1;
    for (const auto& p : lists().provinces) {
        cboProvincia.addItem(p.name);
        int at = cboProvincia.newIndex();
        cboProvincia.setItemData(at, p.istatp);
        // Inserted at the position the box gave the item, not appended, so that abbreviations_
        // keeps the same index as the box even if the box places a new item among the others.
        // Confirm relies on this.
        abbreviations_.insert(abbreviations_.begin() + at, p.abbreviation);
        // The test against 0 keeps a province row with a null code from being taken as the initial
        // choice.
        if (p.istatp == initialProvince && initialProvince != 0) select = at;
    }
    fitOpenList(cboProvincia);
    txtFoglio.setText(initialSheet);
    if (select >= 0) {
        cboProvincia.setListIndex(select);  // fills the municipalities
        for (int i = 0; i < cboComune.listCount(); ++i)
            if (cboComune.itemData(i) == initialComune) cboComune.setListIndex(i);
    }
}

// Rebuilds the second box and comuni_ together for one province, in step with each other in the
// same way as the provinces in onLoad. A province without rows leaves both empty.
void ComunePicker::fillComuni(std::int32_t provinceCode) {
    cboComune.clear();
    comuni_.clear();
    for (const auto& c : lists().comuni) {
        if (c.istatp != provinceCode) continue;
        cboComune.addItem(c.name);
        int at = cboComune.newIndex();
        cboComune.setItemData(at, c.istatc);
        comuni_.insert(comuni_.begin() + at, {c.istatc, c.nationalCode});
    }
    fitOpenList(cboComune);
    // The municipality chosen before is gone from the list, so OK waits for ComuneChosen to enable
    // it again.
    cmdOK.setEnabled(false);
}

void ComunePicker::ProvinceChosen() {
    int i = cboProvincia.listIndex();
    if (i < 0) return;
    fillComuni(cboProvincia.itemData(i));
}

void ComunePicker::ComuneChosen() { cmdOK.setEnabled(cboComune.listIndex() >= 0); }

// Copies the choice into the result members. It tests both indexes itself, since it can be called
// without the button and -1 would index outside the vectors. The sheet is optional and may end up
// empty.
void ComunePicker::Confirm() {
    int p = cboProvincia.listIndex();
    int c = cboComune.listIndex();
    if (p < 0 || c < 0) return;
    province = cboProvincia.itemData(p);
    comune = comuni_[static_cast<std::size_t>(c)].istatc;
    provinceAbbreviation = abbreviations_[static_cast<std::size_t>(p)];
    nationalCode = comuni_[static_cast<std::size_t>(c)].nationalCode;
    sheet = trimmed(txtFoglio.text());
    // Set before hide, so the flag is already true when the modal show returns to select_comune.
    confirmed = true;
    hide();
}

// The window's close box acts like Cancel: the unload is refused and the form only hidden, so
// select_comune can still read its members and does the unload itself.
void ComunePicker::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    if (cause == forms::UnloadMode::FormControlMenu) {
        cancel = true;
        hide();
    }
}

// Clears the results and the two index vectors; the initial choice set by the caller is not
// touched.
void ComunePicker::resetMembers() {
    confirmed = false;
    province = comune = 0;
    provinceAbbreviation.clear();
    nationalCode.clear();
    sheet.clear();
    abbreviations_.clear();
    comuni_.clear();
}

// Shows the dialog once and returns its outcome. The caller's codes and buffers are written only
// after a confirmed choice; results 1 and 2 leave them unchanged.
std::int32_t select_comune(std::int32_t& province, std::int32_t& comune, std::string& codeBuffer,
                           std::string& nationalBuffer, std::string& sheetBuffer, std::int32_t /*mode*/,
                           const std::string& databasePath) {
    try {
        readLists(databasePath);
    } catch (const core::RuntimeError&) {
        return 2;
    }
    ComunePicker picker;
    picker.initialProvince = province;
    picker.initialComune = comune;
    // Cuts at the NUL first and then strips spaces, so a padded buffer yields only the text the
    // caller put in.
    picker.initialSheet = trimmed(beforeNul(sheetBuffer));
    picker.show(forms::ShowMode::Modal);
    bool confirmed = picker.confirmed;
    if (confirmed) {
        province = picker.province;
        comune = picker.comune;
        putText(codeBuffer, picker.provinceAbbreviation);
        putText(nationalBuffer, picker.nationalCode);
        putText(sheetBuffer, picker.sheet);
    }
    picker.unload();
    return confirmed ? 0 : 1;
}

std::int32_t PickComune(std::int32_t& province, std::int32_t& comune, std::string& codeBuffer,
                        std::string& nationalBuffer, std::string& sheetText, std::int32_t mode,
                        const std::string& databasePath) {
    // Five characters leave room for four bytes and the NUL. What the caller had in these two
    // buffers is discarded, whereas the sheet text is kept as input.
    codeBuffer = std::string(5, ' ');
    nationalBuffer = std::string(5, ' ');
    // Room for the sheet to be written back: "12" becomes 202 characters, is trimmed to "12" for
    // the dialog, and the answer is cut at its NUL below.
    sheetText += std::string(200, ' ');
    std::int32_t rc = select_comune(province, comune, codeBuffer, nationalBuffer, sheetText, mode, databasePath);
    if (rc != 0) return rc;
    codeBuffer = beforeNul(codeBuffer);
    nationalBuffer = beforeNul(nationalBuffer);
    sheetText = beforeNul(sheetText);
    return 0;
}

}  // namespace lugisuti
