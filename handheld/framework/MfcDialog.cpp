/*
 * Runs modal dialogs and wraps Qt's list and scroll bar as form controls. DoModal places and shows
 * the dialog, onLoad runs OnInitDialog, and EndDialog records the result that DoModal returns.
 * User actions on the wrapped widgets go through forms::dispatch to the callbacks, while changes
 * made by the program block the widget's signals or use ones the wrapper does not listen to.
 */
#include "handheld/framework/MfcDialog.h"

#include <algorithm>

#include <QListWidget>
#include <QScrollBar>
#include <QWindow>

#include "handheld/framework/DialogPlacement.h"
#include "platform/forms/Dispatch.h"

namespace mfc {

void DDX_Text(CDataExchange& dx, forms::TextBox& box, std::string& value) {
    if (dx.m_bSaveAndValidate)
        value = box.text();
    else
        box.setText(value);
}

forms::Geometry px(int left, int top, int width, int height) {
    return {forms::pixelsToTwips(left), forms::pixelsToTwips(top), forms::pixelsToTwips(width),
            forms::pixelsToTwips(height)};
}

CDialog::CDialog(std::string name, std::string caption, int width, int height)
    : Form(std::move(name), {.caption = std::move(caption), .at = px(0, 0, width, height)}) {
    window().setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void CDialog::placeOverOwner() {
    const QRect at = placementOverOwner(window());
    // Qt's geometry is in pixels and the form's move takes twips.
    move(forms::pixelsToTwips(at.left()), forms::pixelsToTwips(at.top()));
    // A window manager keeps the dialog over the window it belongs to.
    if (QWidget* owner = dialogOwner(&window()); owner && owner->windowHandle()) {
        // winId() forces the native window into being; before that windowHandle() may be null.
        window().winId();
        window().windowHandle()->setTransientParent(owner->windowHandle());
    }
}

int CDialog::DoModal() {
    // Preset so that a dialog that goes away without EndDialog counts as cancelled, and so that
    // nothing is left over from an earlier run.
    result_ = IDCANCEL;
    endedInInit_ = false;
    placeOverOwner();
    show(forms::ShowMode::Modal);
    // A dialog ended inside OnInitDialog has already been unloaded by onLoad, hence the test.
    if (loaded()) unload();
    return result_;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    // During OnInitDialog the end is only noted, and onLoad acts on it once the handler has
    // returned.
    if (initialising_) {
        endedInInit_ = true;
        return;
    }
    hide();
}

bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx{saveAndValidate};
    DoDataExchange(dx);
    return true;
}

void CDialog::onLoad() {
    initialising_ = true;
    OnInitDialog();
    initialising_ = false;
    if (endedInInit_) unload();  // ended before it was seen: never shown
}

void CDialog::onQueryUnload(forms::UnloadMode cause, bool& cancel) {
    // The close itself is refused and OnCancel decides, so an override that does not call
    // EndDialog keeps the dialog open. Other causes of unloading pass unhindered.
    if (cause == forms::UnloadMode::FormControlMenu) {
        cancel = true;
        OnCancel();
    }
}

// The texts are held twice, in items_ and in the widget, and row i must mean the same item in
// both; addString and resetContent therefore change them together.
ListBox::ListBox(forms::Form& form, std::string name, forms::Geometry at, bool sorted)
    : Control(form, std::move(name), new QListWidget(&form.window()), {.at = at}), sorted_(sorted) {
    list_ = static_cast<QListWidget*>(&widget());
    QObject::connect(list_, &QListWidget::itemClicked, list_, [this](QListWidgetItem* item) {
        forms::dispatch([&] { choose(list_->row(item)); });
    });
}

void ListBox::addString(const std::string& text) {
    int at = static_cast<int>(items_.size());
    if (sorted_) at = forms::sortedPosition(items_, text);
    items_.insert(items_.begin() + at, text);
    list_->insertItem(at, QString::fromStdString(text));
    // Filling leaves no current row, so getCurSel gives -1 until something is picked.
    list_->setCurrentRow(-1);
}

void ListBox::resetContent() {
    items_.clear();
    list_->clear();
}

int ListBox::getCount() const { return static_cast<int>(items_.size()); }

int ListBox::getCurSel() const {
    const auto sel = list_->selectedItems();
    return sel.isEmpty() ? -1 : list_->row(sel.front());
}

void ListBox::setCurSel(int index) {
    // Keeps the widget's signals quiet while the selection changes. An index out of range just
    // leaves the selection cleared.
    QSignalBlocker block(list_);
    list_->clearSelection();
    if (index >= 0 && index < getCount()) {
        list_->setCurrentRow(index);
        list_->item(index)->setSelected(true);
    }
}

std::string ListBox::getText(int index) const {
    return index >= 0 && index < getCount() ? items_[static_cast<std::size_t>(index)] : std::string();
}

// Sets the width on the items present now, so it has to be called after filling; items added later
// do not get it.
void ListBox::setHorizontalExtent(int pixels) {
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        const int height = list_->sizeHintForRow(i);
        item->setSizeHint(QSize(pixels, height > 0 ? height : list_->fontMetrics().height() + 2));
    }
}

void ListBox::choose(int index) {
    if (!enabled()) return;
    // The selection is set first so that a SelChange handler can read it through getCurSel.
    setCurSel(index);
    if (SelChange) SelChange();
}

void ListBox::formUnloaded() {
    resetContent();
    Control::formUnloaded();
}

ScrollBar::ScrollBar(forms::Form& form, std::string name, forms::Geometry at)
    : Control(form, std::move(name), new QScrollBar(Qt::Vertical, &form.window()), {.at = at}) {
    bar_ = static_cast<QScrollBar*>(&widget());
    // Qt emits actionTriggered after moving sliderPosition but before changing the value, so the
    // handler sees the wanted thumb position while pos() still gives the old one.
    QObject::connect(bar_, &QScrollBar::actionTriggered, bar_, [this](int action) {
        forms::dispatch([&] {
            switch (action) {
            case QAbstractSlider::SliderSingleStepSub: scroll(LineUp); break;
            case QAbstractSlider::SliderSingleStepAdd: scroll(LineDown); break;
            case QAbstractSlider::SliderToMinimum: scroll(Top); break;
            case QAbstractSlider::SliderToMaximum: scroll(Bottom); break;
            case QAbstractSlider::SliderMove: scroll(ThumbTrack, bar_->sliderPosition()); break;
            default: break;
            }
        });
        // The dialog decides the position; Qt's own move is undone.
        bar_->setSliderPosition(bar_->value());
    });
}

void ScrollBar::setRange(int min, int max) {
    QSignalBlocker block(bar_);
    // A maximum below the minimum is raised to it: setRange(0, -1) for an empty list gives 0 to 0.
    bar_->setRange(min, std::max(min, max));
}
void ScrollBar::setPos(int pos) {
    QSignalBlocker block(bar_);
    bar_->setValue(pos);
}
int ScrollBar::pos() const { return bar_->value(); }
void ScrollBar::scroll(Request request, int thumb) {
    if (Scroll) Scroll(request, thumb);
}

}  // namespace mfc
