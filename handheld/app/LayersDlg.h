#pragma once
// The layers dialog: in its visibility use it switches layers on and off; in its draw use it picks
// the layer to draw on.
#include <string>
#include <vector>

#include <QDialog>

class CMapEngine;
class QCheckBox;
class QListWidget;
class QPushButton;

class CLayersDlg : public QDialog {
public:
    // visibilityUse true: the "&Layers" command; false: the "&Draw" command.
    CLayersDlg(CMapEngine& engine, bool visibilityUse, QWidget* parent = nullptr);

    struct CheckBox {
        bool shown = false, enabled = false, checked = false;
        std::string caption;
    };

    // The logic, callable without a display.
    std::vector<std::string> Lines() const;
    void SelectLine(int index);
    int SelectedLine() const { return selected_; }
    const CheckBox& Check() const { return check_; }
    bool CancelShown() const { return !visibilityUse_; }
    void ClickCheck(bool checked);
    // Whether "OK" closes the dialog; in the draw use it needs a selected line.
    bool PressOk();

    int chosenIndex = -1;

    QListWidget* m_listLayers = nullptr;
    QCheckBox* m_checkLayer = nullptr;
    QPushButton* ok1 = nullptr;
    QPushButton* cancel2 = nullptr;

private:
    void refresh();
    void updateCheck();

    CMapEngine& engine_;
    bool visibilityUse_;
    int selected_ = -1;
    CheckBox check_;
    bool updating_ = false;
};
