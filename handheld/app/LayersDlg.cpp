/*
 * Lists the map engine's layers and either toggles the selected layer's visibility or returns the
 * selected index to the caller. The engine holds the layer state; the dialog keeps the selected
 * row and a CheckBox record derived from it. A click on the list goes through SelectLine to
 * updateCheck, a click on the check box through ClickCheck to a full refresh.
 */
#include "handheld/app/LayersDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "handheld/map/Layer.h"
#include "handheld/map/MapEngine.h"
#include "platform/forms/Dispatch.h"

CLayersDlg::CLayersDlg(CMapEngine& engine, bool visibilityUse, QWidget* parent)
    : QDialog(parent), engine_(engine), visibilityUse_(visibilityUse) {
    setWindowTitle(QStringLiteral("Dialog"));
    resize(236, 250);  // the handheld's screen is 240 pixels wide
    m_listLayers = new QListWidget(this);
    m_checkLayer = new QCheckBox(this);
    ok1 = new QPushButton(QStringLiteral("OK"), this);
    cancel2 = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok1);
    buttons->addWidget(cancel2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_listLayers);
    layout->addWidget(m_checkLayer);
    layout->addLayout(buttons);
    cancel2->setVisible(CancelShown());
    connect(m_listLayers, &QListWidget::currentRowChanged, this, [this](int row) {
        forms::dispatch([&] {
            if (!updating_) SelectLine(row);
        });
    });
    // clicked, unlike toggled, is not emitted by setChecked, so updateCheck can set the box
    // without coming back here.
    connect(m_checkLayer, &QCheckBox::clicked, this, [this](bool on) { forms::dispatch([&] { ClickCheck(on); }); });
    connect(ok1, &QPushButton::clicked, this, [this] {
        forms::dispatch([&] {
            if (PressOk()) accept();
        });
    });
    connect(cancel2, &QPushButton::clicked, this, [this] { forms::dispatch([&] { reject(); }); });
    refresh();
}

std::vector<std::string> CLayersDlg::Lines() const {
    std::vector<std::string> lines;
    // List rows and engine layer indices are the same numbers; sorting or filtering here would
    // make selected_ point at the wrong layer.
    for (int i = 0; i < engine_.LayerCount(); ++i)
        lines.push_back((engine_.IsLayerDrawable(i) ? "(+) " : "(-) ") + engine_.Layer(i)->Name());
    return lines;
}

void CLayersDlg::refresh() {
    // clear() and setCurrentRow() emit currentRowChanged; without the flag, clearing would report
    // row -1 and SelectLine would lose the selection that is restored below.
    updating_ = true;
    m_listLayers->clear();
    for (const auto& line : Lines()) m_listLayers->addItem(QString::fromStdString(line));
    m_listLayers->setCurrentRow(selected_);
    updating_ = false;
    updateCheck();
}

void CLayersDlg::updateCheck() {
    // Starts from an all-false record, so with no selection or in the draw use the box is hidden,
    // disabled and unchecked.
    check_ = {};
    if (visibilityUse_ && selected_ >= 0) {
        check_.shown = true;
        if (engine_.IsLayerInScale(selected_)) {
            check_.enabled = true;
            check_.caption = "On";
            check_.checked = engine_.IsLayerDrawable(selected_);
        } else {
            check_.caption = "Out of scale";
        }
    }
    m_checkLayer->setVisible(check_.shown);
    m_checkLayer->setEnabled(check_.enabled);
    m_checkLayer->setText(QString::fromStdString(check_.caption));
    m_checkLayer->setChecked(check_.checked);
}

void CLayersDlg::SelectLine(int index) {
    // An index outside the engine's layers becomes -1, no selection: with 3 layers, 2 is kept and
    // 3 gives -1.
    selected_ = index >= 0 && index < engine_.LayerCount() ? index : -1;
    updateCheck();
}

void CLayersDlg::ClickCheck(bool checked) {
    // Repeats the conditions the widget shows, because this can be called without a display; a
    // layer out of scale is not switched.
    if (!visibilityUse_ || selected_ < 0 || !check_.enabled) return;
    engine_.Layer(selected_)->SetVisible(checked);
    refresh();
}

bool CLayersDlg::PressOk() {
    // Stored even when the dialog stays open; the draw use then holds -1.
    chosenIndex = selected_;
    return visibilityUse_ || selected_ >= 0;
}
