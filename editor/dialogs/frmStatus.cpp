/*
 * Keeps a borderless strip's frame, lamp and two labels fitted to its width. An event filter on
 * the window turns each resize into a call of Form_Resize, which works from the right edge to the
 * left.
 */
#include "editor/dialogs/frmStatus.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

#include "foundation/shell/clsCtrlForms.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/WindowStyle.h"

class frmStatus::ResizeFilter : public QObject {
public:
    explicit ResizeFilter(frmStatus& f) : f_(f) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) forms::dispatch([this] { f_.Form_Resize(); });
        // False lets the window handle the resize as well.
        return false;
    }

private:
    frmStatus& f_;
};

frmStatus::frmStatus() : Form("frmStatus", {.at = {0, 0, 4680, 330}}) {
    forms::borderless(*this);
    for (int i = 0; i < 2; ++i) Frame1.hold(lblStato(i));
    Frame1.hold(Shape1);
    static_cast<QLabel&>(lblStato(0).widget()).setAlignment(Qt::AlignCenter);
    static_cast<QLabel&>(lblStato(1).widget()).setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    filter_ = new ResizeFilter(*this);
    window().installEventFilter(filter_);
}

// The filter holds a reference to this form, so it is taken off the window and deleted before the
// form goes.
frmStatus::~frmStatus() { window().removeEventFilter(filter_), delete filter_; }

void frmStatus::onLoad() { FormRegistry().AddForm(*this); }
void frmStatus::onUnload(bool&) { FormRegistry().RemForm(*this); }

void frmStatus::onActivate() {
    if (FormRegistry().IsFormVisible(name()) == 0) FormRegistry().SetFormVisible(name(), 1);
}

void frmStatus::onDeactivate() {
    if (!visible()) FormRegistry().SetFormVisible(name(), 0);
}

void frmStatus::Refresh() { window().repaint(); }

// Each position depends on the one before, so the order matters. For a width of 4680 the frame
// becomes 4650 wide, the lamp goes to 4650 - 315 - 5 = 4330, the word, 1035 wide, to 3290, and the
// message gets the remaining 3285.
void frmStatus::Form_Resize() {
    // Each step may fail on a negative width; the failed step is skipped.
    auto step = [](auto&& f) {
        try {
            f();
        } catch (const std::exception&) {
        }
    };
    forms::Label& word = lblStato(0);
    forms::Label& message = lblStato(1);
    const int inner = geometry().width;
    step([&] { Frame1.move(Frame1.geometry().left, Frame1.geometry().top, inner - 30, Frame1.geometry().height); });
    step([&] { Frame1.move(15, Frame1.geometry().top); });
    step([&] { Shape1.move(Frame1.geometry().width - Shape1.geometry().width - 5, Shape1.geometry().top); });
    step([&] { word.move(Shape1.geometry().left - word.geometry().width - 5, word.geometry().top); });
    step([&] { message.move(5, message.geometry().top); });
    step([&] {
        const auto g = message.geometry();
        message.move(g.left, g.top, word.geometry().left - 5, g.height);
    });
}
