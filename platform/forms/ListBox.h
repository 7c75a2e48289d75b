#pragma once
// A list box of texts, each with a 32-bit item data. ListIndex -1 means no selection; setting it
// by code raises Click as the toolkit does, and click(index) stands for the person's click.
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

    // The person clicks item `index`: it is selected, then Click.
    bool click(int index);

    std::function<void()> Click;

    QListWidget& listWidget() const { return *list_; }

private:
    void formUnloaded() override;
    QListWidget* list_;
    std::vector<std::int32_t> data_;
    int newIndex_ = -1;
    bool quiet_ = false;
};

}  // namespace forms
