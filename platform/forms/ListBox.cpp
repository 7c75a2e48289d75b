#include "platform/forms/ListBox.h"

#include <QListWidget>

#include "platform/forms/Errors.h"

namespace forms {

ListBox::ListBox(Form& form, std::string name, ListBoxDesign design)
    : Control(form, std::move(name), new QListWidget(&form.window()), {design.at, design.enabled, design.visible, {}}),
      list_(static_cast<QListWidget*>(&widget())) {
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(list_, &QListWidget::itemClicked, list_, [this](QListWidgetItem*) {
        if (Click) {
            auto h = Click;
            h();
        }
    });
}

void ListBox::formUnloaded() {
    Control::formUnloaded();
    clear();
}

void ListBox::addItem(const std::string& text) {
    list_->addItem(QString::fromStdString(text));
    data_.push_back(0);
    newIndex_ = listCount() - 1;
}

int ListBox::listCount() const { return list_->count(); }

std::string ListBox::list(int index) const {
    if (index < 0 || index >= listCount()) return {};
    return list_->item(index)->text().toStdString();
}

std::int32_t ListBox::itemData(int index) const {
    if (index < 0 || index >= listCount()) raise(InvalidPropertyArrayIndex);
    return data_[static_cast<std::size_t>(index)];
}

void ListBox::setItemData(int index, std::int32_t data) {
    if (index < 0 || index >= listCount()) raise(InvalidPropertyArrayIndex);
    data_[static_cast<std::size_t>(index)] = data;
}

int ListBox::listIndex() const { return list_->currentRow(); }

void ListBox::setListIndex(int index) {
    if (index < -1 || index >= listCount()) raise(InvalidPropertyValue);
    if (index == listIndex()) return;
    list_->setCurrentRow(index);
    if (Click) {
        auto h = Click;
        h();
    }
}

void ListBox::clear() {
    list_->clear();
    data_.clear();
    newIndex_ = -1;
}

bool ListBox::click(int index) {
    if (!usable() || index < 0 || index >= listCount()) return false;
    setFocus();
    list_->setCurrentRow(index);
    if (Click) {
        auto h = Click;
        h();
    }
    return true;
}

}  // namespace forms
