#pragma once
// The list picker: a modal dialog with one table in which the person picks a row. initlist
// prepares it from texts (columns "titleÞwidthÞ...", rows "cell|cell...Þ"); showlist shows it.
// Widths are proportional weights of the dialog's width; a width of 0 hides the column. The
// columns sort on a click of their title; the chosen row is always its position in the row text.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class QTableWidget;

struct ListColumn {
    std::string title;
    int width = 0;
};

// The parsed list (no display needed).
struct ListContent {
    std::string title;
    std::vector<ListColumn> columns;
    std::vector<std::vector<std::string>> rows;
};

ListContent ParseList(const std::string& title, const std::string& columns, const std::string& rows,
                      const std::string& separator, const std::string& terminator);

// The dialog of one showing.
class ListPickerDialog : public QDialog {
public:
    explicit ListPickerDialog(const ListContent& content, bool choose);
    QTableWidget& table() const { return *table_; }
    // The source position of the current row; -1 when none.
    int chosenRow() const;
    // Makes the row at that view position current (as a click).
    void selectViewRow(int viewRow);

private:
    QTableWidget* table_;
};

void initlist(const std::string& title, const std::string& columns, const std::string& rows,
              const std::string& separator, const std::string& terminator);
// Mode 0: 0 with the row's position in `index` when a row was chosen, 1 otherwise (cancel, or no
// rows). Mode 1: shows the list to be looked at; 1.
std::int32_t showlist(std::int32_t& index, std::int32_t mode);

// How showlist runs the dialog: by default exec(); tests install a script.
std::function<int(ListPickerDialog&)>& ListPickerRunner();
const ListContent& PreparedList();
