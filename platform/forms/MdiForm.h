#pragma once
// An MDI parent form: a menu bar over an empty workspace in the application-workspace colour.
// Menu items are members built with their name, "&" caption and parent; an item with children
// opens its sub-menu, the others run Click. A "&" marks the access key (Alt + the letter opens the
// menu). Children join the frame with Form::setMdiChild; the frame's inner size (ScaleWidth and
// ScaleHeight, in twips) is its workspace, where the children are placed.
//
//     class frmMain : public forms::MdiForm {
//         forms::MenuItem MNU_ESCI{*this, "MNU_ESCI", "&Esci"};
//         forms::MenuItem MNU_TRASF{*this, "MNU_TRASF", "Trasferisci al palmare"};
//         forms::MenuItem MNU_TRASF_DATI{*this, "MNU_TRASF_DATI", "Trasferisci dati", &MNU_TRASF};
//     };
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Form.h"

class QAction;
class QMenu;
class QMenuBar;
class QMdiArea;

namespace forms {

class MdiForm;

class MenuItem {
public:
    MenuItem(MdiForm& form, std::string name, std::string caption, MenuItem* parent = nullptr);
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    const std::string& name() const { return name_; }
    std::string caption() const;
    bool hasChildren() const { return menu_ != nullptr; }
    // As a click of the person: runs Click of an item without children.
    void click();
    std::function<void()> Click;
    QAction& action() const { return *action_; }

private:
    std::string name_;
    QAction* action_;
    QMenu* menu_ = nullptr;
};

class MdiForm : public Form {
public:
    explicit MdiForm(std::string name, FormDesign design = {});
    QMenuBar& menuBar() const { return *menuBar_; }
    QMdiArea& workspace() const { return *workspace_; }
    const std::vector<MenuItem*>& menuItems() const { return items_; }
    // The item of that name; null when there is none.
    MenuItem* menuItem(const std::string& name) const;

    int scaleWidth() const;
    int scaleHeight() const;
    // The MDI children in the order they joined.
    const std::vector<Form*>& children() const { return children_; }
    // While the frame unloads its children: no other child takes the active role meanwhile.
    bool closingChildren() const { return closing_; }

protected:
    // Unloads the loaded children, last loaded first, with cause FormMDIForm; a child that refuses
    // stops it there (false), and it and the children before it stay loaded.
    bool unloadChildren() override;

private:
    friend class MenuItem;
    friend class Form;
    void adoptChild(Form& child) { children_.push_back(&child); }
    void forgetChild(Form& child);
    std::vector<Form*> children_;
    bool closing_ = false;
    QMenuBar* menuBar_;
    QMdiArea* workspace_;
    std::vector<MenuItem*> items_;
};

}  // namespace forms
