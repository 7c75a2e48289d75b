/*
 * Wraps an editable QComboBox in which the edit text, not Qt's current index, is the value.
 * Reading the index looks the text up in the list, and setters write the text explicitly where Qt
 * would leave or change it.
 */
#include "platform/forms/EditCombo.h"

#include <QComboBox>
#include <QLineEdit>

#include "platform/forms/Errors.h"

namespace forms {

EditCombo::EditCombo(Form& form, std::string name, EditComboDesign design)
    : Control(form, std::move(name), new QComboBox(&form.window()), {design.at, design.enabled, design.visible, {}}),
      combo_(static_cast<QComboBox*>(&widget())),
      design_(design) {
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    if (design_.maxLength > 0) combo_->lineEdit()->setMaxLength(design_.maxLength);
}

void EditCombo::formUnloaded() {
    Control::formUnloaded();
    // Items are not part of the design, so the list must be filled again after each unload.
    clear();
}

void EditCombo::addItem(const std::string& text) {
    // Qt selects the first item added to an empty combo and shows its text, so the previous text
    // is put back.
    const QString keep = combo_->currentText();
    combo_->addItem(QString::fromStdString(text));
    combo_->setEditText(keep);
}

int EditCombo::listCount() const { return combo_->count(); }

std::string EditCombo::list(int index) const {
    if (index < 0 || index >= listCount()) return {};
    return combo_->itemText(index).toStdString();
}

// Among items with equal text the first one is returned.
int EditCombo::listIndex() const { return combo_->findText(combo_->currentText(), Qt::MatchExactly); }

void EditCombo::setListIndex(int index) {
    if (index < -1 || index >= listCount()) raise(InvalidPropertyValue);
    combo_->setCurrentIndex(index);
    // Typed text can stand while Qt's index is already -1; setting -1 again would leave it there.
    if (index < 0) combo_->setEditText(QString());
}

std::string EditCombo::text() const { return combo_->currentText().toStdString(); }

void EditCombo::setText(const std::string& text) { combo_->setEditText(QString::fromStdString(text)); }

void EditCombo::clear() {
    combo_->clear();
    combo_->setEditText(QString());
}

void EditCombo::type(const std::string& keys) {
    setFocus();
    combo_->lineEdit()->insert(QString::fromStdString(keys));
}

}  // namespace forms
