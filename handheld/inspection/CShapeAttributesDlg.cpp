/*
 * Edits the attribute values of a shape through a fixed set of label and text box rows that
 * scrolls over a field list of any length. m_values holds one text per field, and m_firstRow is
 * the field shown in the top row. showRows copies from m_values to the controls and
 * keepShownValues copies back, so the latter must run before m_firstRow moves and before "Yes"
 * closes the dialog. The layer is only read for its field names; the answer is handed back as the
 * dialog result.
 */
#include "handheld/inspection/CShapeAttributesDlg.h"

#include <string_view>

#include "handheld/map/Layer.h"

using mfc::px;

CShapeAttributesDlg::CShapeAttributesDlg(const CLayer& layer)
    : CDialog("CShapeAttributesDlg", "Dialog", 236, 200),
      m_scrollFields(*this, "1010", px(216, 4, 16, 140)),
      m_buttonYes(*this, "6", {.at = px(4, 170, 70, 24), .caption = "Yes", .isDefault = true}),
      m_buttonNo(*this, "7", {.at = px(82, 170, 70, 24), .caption = "No"}),
      m_buttonCancel(*this, "2", {.at = px(160, 170, 70, 24), .caption = "Cancel", .isCancel = true}),
      lblSave(*this, "lblSave", {.at = px(4, 148, 100, 18), .caption = "Save?"}) {
    const std::string names = layer.GetFieldNames();
    std::string_view rest = names;
    // An empty name, also one made of line ends only, stops the reading: "ID|NAME|\r\n" gives two
    // fields.
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        std::string_view name = rest.substr(0, bar);
        while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) name.remove_suffix(1);
        if (name.empty()) break;
        m_fieldNames.emplace_back(name);
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    m_fieldCount = static_cast<int>(m_fieldNames.size());
    // Same length as m_fieldNames, so one field index is valid in both.
    m_values.assign(m_fieldNames.size(), std::string());
    for (int r = 0; r < kRows; ++r) {
        // Rows are 28 apart, so row 2 starts at 60. Five rows are the limit: a sixth would run
        // into the "Save?" label at 148, and its text box would take the scroll bar's id 1010.
        labels[std::size_t(r)] = std::make_unique<forms::Label>(*this, std::to_string(1011 + r),
                                                                forms::LabelDesign{.at = px(4, 4 + r * 28, 80, 22)});
        edits[std::size_t(r)] = std::make_unique<forms::TextBox>(*this, std::to_string(1005 + r),
                                                                 forms::TextBoxDesign{.at = px(88, 4 + r * 28, 124, 22)});
    }
    m_scrollFields.Scroll = [this](mfc::ScrollBar::Request rq, int thumb) { OnScroll(rq, thumb); };
    m_buttonYes.Click = [this] { OnYes(); };
    m_buttonNo.Click = [this] { EndDialog(mfc::IDNO); };
    m_buttonCancel.Click = [this] { OnCancel(); };
}

void CShapeAttributesDlg::showRows() {
    for (int r = 0; r < kRows; ++r) {
        const int f = m_firstRow + r;
        // Near the end the rows run out of fields and the spare ones are hidden: with 7 fields and
        // m_firstRow 5, only the first two rows show.
        const bool shown = f < m_fieldCount;
        labels[std::size_t(r)]->setVisible(shown);
        edits[std::size_t(r)]->setVisible(shown);
        if (shown) {
            labels[std::size_t(r)]->setCaption(m_fieldNames[std::size_t(f)]);
            edits[std::size_t(r)]->setText(m_values[std::size_t(f)]);
        }
    }
}

void CShapeAttributesDlg::keepShownValues() {
    // The second bound skips the hidden rows, which have no place in m_values.
    for (int r = 0; r < kRows && m_firstRow + r < m_fieldCount; ++r)
        m_values[std::size_t(m_firstRow + r)] = edits[std::size_t(r)]->text();
}

bool CShapeAttributesDlg::OnInitDialog() {
    // The range ends at the last field, not at the last full window, so even that field can be
    // scrolled to the top row.
    m_scrollFields.setRange(0, m_fieldCount - 1);
    m_scrollFields.setPos(0);
    showRows();
    return true;
}

void CShapeAttributesDlg::OnScroll(mfc::ScrollBar::Request request, int thumb) {
    int pos = m_scrollFields.pos();
    switch (request) {
    case mfc::ScrollBar::LineUp: pos -= 1; break;
    case mfc::ScrollBar::LineDown: pos += 1; break;
    case mfc::ScrollBar::ThumbPosition:
    case mfc::ScrollBar::ThumbTrack: pos = thumb; break;
    case mfc::ScrollBar::Top: pos = 0; break;
    case mfc::ScrollBar::Bottom: pos = m_fieldCount - 1; break;
    default: return;
    }
    // A step past either end is dropped, not clamped: LineUp at 0 gives -1 and changes nothing.
    // Without fields every position is refused.
    if (pos < 0 || pos > m_fieldCount - 1) return;
    m_scrollFields.setPos(pos);
    // Has to run while m_firstRow still holds the old position. After a move from 0 to 1 the text
    // typed for field 0 would be stored in field 1.
    keepShownValues();
    m_firstRow = pos;
    showRows();
}

void CShapeAttributesDlg::OnYes() {
    // Collects what was typed since the last scroll, which is still only in the text boxes.
    keepShownValues();
    EndDialog(mfc::IDYES);
}
