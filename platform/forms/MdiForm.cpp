/*
 * Builds a frame with a menu bar over a QMdiArea and keeps its menu items and child forms by plain
 * pointer. Each MenuItem adds itself to the frame as it is built, so a parent item must be built
 * before the items under it. On closing, the frame asks its loaded children to unload one by one
 * and stops at the first refusal.
 */
#include "platform/forms/MdiForm.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "platform/forms/Application.h"
#include "platform/forms/Dispatch.h"

namespace forms {

MdiForm::MdiForm(std::string name, FormDesign design) : Form(std::move(name), std::move(design)) {
    auto* layout = new QVBoxLayout(&window());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(&window());
    menuBar_->setNativeMenuBar(false);
    workspace_ = new QMdiArea(&window());
    workspace_->setBackground(window().palette().brush(QPalette::Dark));
    layout->setMenuBar(menuBar_);
    layout->addWidget(workspace_);
}

MenuItem::MenuItem(MdiForm& form, std::string name, std::string caption, MenuItem* parent)
    : name_(std::move(name)) {
    const QString text = QString::fromStdString(caption);
    if (!parent) {
        action_ = form.menuBar_->addAction(text);
    } else {
        // The first child turns its parent into a sub-menu; from then on menu_ is set and the
        // parent's Click no longer runs.
        if (!parent->menu_) {
            parent->menu_ = new QMenu(parent->action_->text(), form.menuBar_);
            parent->action_->setMenu(parent->menu_);
        }
        action_ = parent->menu_->addAction(text);
    }
    action_->setObjectName(QString::fromStdString(name_));
    // The connection holds this, so the item must stay at its address.
    QObject::connect(action_, &QAction::triggered, [this] {
        dispatch([this] {
            if (!menu_ && Click) Click();
        });
    });
    form.items_.push_back(this);
}

MenuItem* MdiForm::menuItem(const std::string& name) const {
    for (MenuItem* m : items_)
        if (m->name() == name) return m;
    return nullptr;
}

int MdiForm::scaleWidth() const { return pixelsToTwips(workspace_->viewport()->width()); }
int MdiForm::scaleHeight() const { return pixelsToTwips(workspace_->viewport()->height()); }

void MdiForm::forgetChild(Form& child) {
    children_.erase(std::remove(children_.begin(), children_.end(), &child), children_.end());
}

bool MdiForm::unloadChildren() {
    // The children are gathered first, so the loop does not walk loadedForms() while forms unload.
    std::vector<Form*> loaded;
    for (Form* f : app().loadedForms())
        if (f->mdiParent() == this) loaded.push_back(f);
    closing_ = true;
    bool all = true;
    // With A, B and C loaded in that order and B refusing, C is unloaded, B and A stay, and the
    // result is false.
    for (auto it = loaded.rbegin(); all && it != loaded.rend(); ++it)
        all = (*it)->unload(UnloadMode::FormMDIForm);  // a refusal keeps the rest with the frame
    closing_ = false;
    return all;
}

std::string MenuItem::caption() const { return action_->text().toStdString(); }

void MenuItem::click() {
    if (!menu_ && Click) Click();
}

}  // namespace forms
