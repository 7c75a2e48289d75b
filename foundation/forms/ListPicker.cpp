/*
 * Parses a list from delimited texts, keeps it as the prepared list and shows it in a modal table
 * dialog. initlist fills the one static ListContent and showlist builds a new dialog from it, so
 * initlist must come first and the same list can be shown again. Each table cell carries the
 * position of its row in the source text; chosenRow reads that position back, which keeps the
 * answer right after the person sorts the table. ListPickerRunner stands between showlist and
 * exec, so the dialog can be driven without a person.
 */
#include "foundation/forms/ListPicker.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A separator at the end adds no empty piece, but one in the middle does: "a|b|" gives "a", "b"
// and "a||b" gives "a", "", "b". An empty text gives no pieces, and an empty separator gives the
// text whole.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    if (sep.empty()) return {text};
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find(sep, at);
        if (end == std::string::npos) {
            if (at < text.size()) out.push_back(text.substr(at));
            break;
        }
        out.push_back(text.substr(at, end - at));
        at = end + sep.size();
    }
    return out;
}

ListContent& prepared() {
    static ListContent c;
    return c;
}

// The item data slot that holds a cell's source row, apart from the text that is shown and sorted.
constexpr int kSourceRole = Qt::UserRole + 1;

}  // namespace

ListContent ParseList(const std::string& title, const std::string& columns, const std::string& rows,
                      const std::string& separator, const std::string& terminator) {
    ListContent c;
    c.title = title;
    const std::vector<std::string> parts = split(columns, terminator);
    // Titles and widths alternate: with ";" as terminator, "Nome;3;Codice;0;" gives Nome with
    // weight 3 and Codice hidden. A title without a width, or with a negative or non-numeric one,
    // gets 0 and is hidden as well.
    for (std::size_t i = 0; i + 1 < parts.size() + 1; i += 2) {
        ListColumn col;
        col.title = parts[i];
        col.width = i + 1 < parts.size() ? std::max(0, std::atoi(parts[i + 1].c_str())) : 0;
        c.columns.push_back(col);
    }
    for (const std::string& row : split(rows, terminator)) c.rows.push_back(split(row, separator));
    return c;
}

ListPickerDialog::ListPickerDialog(const ListContent& content, bool choose) {
    setWindowTitle(QString::fromStdString(content.title));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(static_cast<int>(content.rows.size()), static_cast<int>(content.columns.size()), this);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    QStringList titles;
    int total = 0;
    for (const auto& col : content.columns) {
        titles << QString::fromStdString(col.title);
        total += col.width;
    }
    table_->setHorizontalHeaderLabels(titles);
    for (int r = 0; r < table_->rowCount(); ++r) {
        const auto& cells = content.rows[static_cast<std::size_t>(r)];
        for (int c = 0; c < table_->columnCount(); ++c) {
            // A row with fewer cells than there are columns is filled up with empty items, so
            // these cells carry the source row too.
            auto* item = new QTableWidgetItem(
                c < static_cast<int>(cells.size()) ? QString::fromStdString(cells[static_cast<std::size_t>(c)]) : "");
            item->setData(kSourceRole, r);
            table_->setItem(r, c, item);
        }
    }
    const int width = 640;
    for (int c = 0; c < table_->columnCount(); ++c) {
        const int w = content.columns[static_cast<std::size_t>(c)].width;
        // Weights 1 and 3 add up to 4, so the columns get 640 * 1 / 4 - 4 = 156 and 640 * 3 / 4 -
        // 4 = 476 pixels.
        if (w == 0) table_->setColumnHidden(c, true);
        else table_->setColumnWidth(c, total > 0 ? width * w / total - 4 : 100);
    }
    table_->horizontalHeader()->setStretchLastSection(true);
    // Switched on after the cells are filled; with sorting active, rows could move while setItem
    // is still addressing them by number.
    table_->setSortingEnabled(true);
    table_->sortItems(-1);
    layout->addWidget(table_);
    auto* buttons = new QDialogButtonBox(choose ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                                                : QDialogButtonBox::Close,
                                         this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (choose) {
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        // OK stays disabled until a row is selected, and the double click makes the same test
        // before it accepts.
        ok->setEnabled(false);
        connect(table_, &QTableWidget::itemSelectionChanged, this,
                [this, ok] { ok->setEnabled(chosenRow() >= 0); });
        connect(table_, &QTableWidget::cellDoubleClicked, this, [this] {
            if (chosenRow() >= 0) accept();
        });
    }
    resize(width + 40, 360);
}

int ListPickerDialog::chosenRow() const {
    const auto selected = table_->selectedItems();
    if (selected.isEmpty()) return -1;
    return selected.first()->data(kSourceRole).toInt();
}

void ListPickerDialog::selectViewRow(int viewRow) { table_->selectRow(viewRow); }

std::function<int(ListPickerDialog&)>& ListPickerRunner() {
    static std::function<int(ListPickerDialog&)> run = [](ListPickerDialog& d) { return d.exec(); };
    return run;
}

const ListContent& PreparedList() { return prepared(); }

void initlist(const std::string& title, const std::string& columns, const std::string& rows,
              const std::string& separator, const std::string& terminator) {
    prepared() = ParseList(title, columns, rows, separator, terminator);
}

// `index` is written only when a row was accepted; on cancel, or in any mode other than 0, the
// caller's value stays.
std::int32_t showlist(std::int32_t& index, std::int32_t mode) {
    ListPickerDialog dialog(prepared(), mode == 0);
    const int result = ListPickerRunner()(dialog);
    if (mode != 0) return 1;
    const int row = dialog.chosenRow();
    if (result != QDialog::Accepted || row < 0) return 1;
    index = row;
    return 0;
}
