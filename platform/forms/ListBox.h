#pragma once
// A list box of texts, each with a 32-bit item data. ListIndex -1 means no selection; setting it
// by code raises Click as the toolkit does, and click(index) stands for the person's click. A TAB
// in a text moves what follows to the next tab stop. MouseDown comes for every button (1 left,
// 2 right, 4 middle); the right button does not change the selection.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Control.h"

class QListWidget;

namespace forms {

struct ListBoxDesign {
    Geometry at{};
    bool enabled = true;
    bool visible = true;
};

class ListBox : public Control {
public:
    ListBox(Form& form, std::string name, ListBoxDesign design = {});

    void addItem(const std::string& text);
    int newIndex() const { return newIndex_; }
    int listCount() const;
    // "" out of range.
    std::string list(int index) const;
    // InvalidPropertyArrayIndex out of range.
    std::int32_t itemData(int index) const;
    void setItemData(int index, std::int32_t data);
    int listIndex() const;
    // -1 .. ListCount-1, else InvalidPropertyValue; raises Click when the index changes.
    void setListIndex(int index);
    void clear();
    // InvalidProcedureCall out of range; the selection goes to -1 when it was the removed row.
    void removeItem(int index);

    // The person clicks item `index`: it is selected, then Click.
    bool click(int index);
    // The person presses `button` at (x, y) twips inside the list: MouseDown. False when the list
    // cannot be reached.
    bool mouseDown(int button, int x = 0, int y = 0);
    // The row at (x, y) twips inside the list, as MouseDown gives them; -1 below the last row.
    int rowAt(int x, int y) const;

    std::function<void()> Click;
    std::function<void(int button, int shift, int x, int y)> MouseDown;

    QListWidget& listWidget() const { return *list_; }

private:
    void formUnloaded() override;
    QListWidget* list_;
    std::vector<std::int32_t> data_;
    int newIndex_ = -1;
    bool quiet_ = false;
};

}  // namespace forms
