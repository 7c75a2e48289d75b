/*
 * Runs a form's life around one Qt window: load, show, hide and unload, with focus, keys and
 * placement in between. show() loads first, then either shows the window modelessly or stays in
 * the modal runner until it returns. unload() asks the handlers, then hides the window and
 * restores the design, so the same object can be loaded again. The flags loaded_, visible_, modal_
 * and unloading_ decide what each call may do. An MDI child sits in a QMdiSubWindow, and outer()
 * picks the window that carries position and state.
 */
#include "platform/forms/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

#include "platform/forms/Application.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Errors.h"
#include "platform/forms/MdiForm.h"
#include "platform/forms/ModalRunner.h"
#include "platform/forms/WindowStyle.h"

namespace forms {

// The form's window: a close by the person becomes the form's user close, and Enter and Esc that
// no control took reach the default and cancel buttons.
class FormWindow : public QWidget {
public:
    explicit FormWindow(Form& form) : QWidget(nullptr, Qt::Window), form_(form) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        // Refused first, so Qt does not hide the window itself; whether it goes is left to
        // userClose().
        e->ignore();
        dispatch([this] { form_.userClose(); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Shift is not in the mask, so Shift+Enter still counts as a plain Enter.
        const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            dispatch([this] { form_.pressEnter(); });
            return;
        }
        if (plain && e->key() == Qt::Key_Escape) {
            dispatch([this] { form_.pressEscape(); });
            return;
        }
        QWidget::keyPressEvent(e);
    }

    // A fixed dialog is never minimised or maximised: a window manager that offers the buttons
    // anyway (openbox draws every button of its title layout) gets the window straight back.
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || !form_.fixedBorder_ || form_.mdiParent_) return;
        // Queued, so the state is reset after Qt has finished the current change instead of from
        // inside it. With the window as context, the call is dropped if the window is destroyed
        // first.
        if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            QMetaObject::invokeMethod(
                this, [this] { setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)); },
                Qt::QueuedConnection);
    }

    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (form_.loaded_) dispatch([this] { form_.onResize(); });
    }

private:
    Form& form_;
};

// Members register in construction order, which is also the order in which load() and unload()
// notify them.
FormMember::FormMember(Form& form) : form_(form) { form.members_.push_back(this); }

FormMember::~FormMember() {
    // Controls declared in a derived form are destroyed before its Form base, so the list still
    // exists here.
    auto& m = form_.members_;
    m.erase(std::remove(m.begin(), m.end(), this), m.end());
}

Form::Form(std::string name, FormDesign design)
    : name_(std::move(name)), design_(std::move(design)), at_(design_.at), window_(new FormWindow(*this)) {
    alive_ = window_;
    window_->setObjectName(QString::fromStdString(name_));
    window_->setWindowTitle(QString::fromStdString(design_.caption));
    applyGeometry();
    app().formCreated(*this);
}

Form::~Form() {
    app().formDestroyed(*this);
    if (mdiParent_) mdiParent_->forgetChild(*this);
    // Inside a frame the window belongs to its sub-window by Qt parentage and may have gone with
    // it, so each pointer is tested before its delete.
    if (alive_) delete window_;
    if (mdiHolder_) delete mdiHolder_;
}

void Form::setMdiChild(MdiForm& frame, MdiChildStyle style) {
    // Has an effect only once, and only before the form is loaded.
    if (mdiParent_ || loaded_) return;
    mdiParent_ = &frame;
    mdiStyle_ = style;
    // Drops the top-level window flag, so the window can live inside the sub-window.
    window_->setWindowFlags(Qt::Widget);
    Qt::WindowFlags flags = Qt::SubWindow;
    if (style.borderless) flags |= Qt::FramelessWindowHint;
    auto* sub = new QMdiSubWindow(nullptr, flags);
    sub->setWidget(window_);
    // Closing the sub-window must not delete it, because the form is reused after an unload.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    frame.workspace().addSubWindow(sub);
    sub->hide();
    mdiHolder_ = sub;
    frame.adoptChild(*this);
    // Applied again because outer() now means the sub-window, which has not had the design
    // geometry yet.
    applyGeometry();
}

QWidget& Form::outer() const { return mdiHolder_ ? *mdiHolder_ : *window_; }

WindowState Form::windowState() const {
    const Qt::WindowStates s = outer().windowState();
    if (s & Qt::WindowMinimized) return WindowState::Minimized;
    if (s & Qt::WindowMaximized) return WindowState::Maximized;
    return WindowState::Normal;
}

void Form::setWindowState(WindowState state) {
    QWidget& w = outer();
    // Other state bits, such as active or full screen, are carried over unchanged.
    const Qt::WindowStates keep = w.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    Qt::WindowStates s = keep;
    if (state == WindowState::Minimized) s |= Qt::WindowMinimized;
    if (state == WindowState::Maximized) s |= Qt::WindowMaximized;
    // The sub-window's show calls would reveal a hidden child, so they are used only for a visible
    // one; otherwise only the state bits are set.
    if (visible_ && mdiHolder_) {
        auto* sub = static_cast<QMdiSubWindow*>(mdiHolder_.data());
        if (state == WindowState::Minimized) sub->showMinimized();
        else if (state == WindowState::Maximized) sub->showMaximized();
        else sub->showNormal();
        return;
    }
    w.setWindowState(s);
}

namespace {

bool readOnlyBox(const QWidget* w) {
    const auto* e = qobject_cast<const QLineEdit*>(w);
    return e && e->isReadOnly();
}

// The first field of the window's tab order a person can type or choose in: shown, enabled,
// not a read-only box, not a button or a tab.
QWidget* firstField(QWidget* window) {
    // The focus chain is a ring, so coming back to the window means every widget was tried.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        // isVisibleTo() answers as if the window were shown; isVisible() would reject every field,
        // since this runs before the window appears.
        if (w->window() != window || !w->isEnabled() || !w->isVisibleTo(window)) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
        if (readOnlyBox(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QToolButton*>(w) ||
            qobject_cast<QTabBar*>(w))
            continue;
        return w;
    }
    return nullptr;
}

}  // namespace

// A window opens with the focus in its first field, unless its own focus is already on a
// control that takes input (a kept form reopens where the person left it).
void Form::focusFirstField() {
    // focusWidget() remembers the last focused child even while the window is hidden.
    QWidget* now = window_->focusWidget();
    if (now && !readOnlyBox(now) && now->isEnabled() && now->isVisibleTo(window_)) return;
    if (QWidget* first = firstField(window_)) first->setFocus(Qt::OtherFocusReason);
}

void Form::showWindow() {
    if (!mdiHolder_) focusFirstField();
    window_->show();
    if (!mdiHolder_) return;
    auto* sub = static_cast<QMdiSubWindow*>(mdiHolder_.data());
    // The minimised start applies to the first show after a load; unload() clears shownOnce_.
    if (!shownOnce_ && mdiStyle_.startMinimized) sub->showMinimized();
    else sub->show();
    shownOnce_ = true;
}

bool Form::isActive() const { return app().activation().active() == this; }

void Form::load() {
    if (loaded_) return;
    if (mdiParent_) {
        mdiParent_->load();  // the frame's Load may load this child itself
        if (loaded_) return;
    }
    // Set before any handler runs, so a show() or load() called from onLoad() does not load again.
    loaded_ = true;
    loading_ = true;
    app().formLoaded(*this);
    // Walks a copy, so a member added meanwhile does not invalidate the loop.
    for (FormMember* m : std::vector<FormMember*>(members_)) m->formLoaded();
    try {
        onLoad();
    } catch (...) {
        loading_ = false;
        activateAfterLoad_ = false;
        throw;
    }
    loading_ = false;
    // A show() inside onLoad() only recorded its activation, so Activate comes after Load has
    // finished. onLoad() may have hidden or unloaded the form since, hence the second check.
    if (activateAfterLoad_) {
        activateAfterLoad_ = false;
        if (loaded_ && visible_) app().activation().shown(*this);
    }
    // An MDI child appears in its frame as soon as it is loaded.
    if (mdiParent_ && loaded_ && !visible_) show();
}

void Form::show(ShowMode mode) {
    load();
    // onLoad() may unload its own form, and then there is nothing to show.
    if (!loaded_) return;
    ActivationTracker& tracker = app().activation();
    if (mode == ShowMode::Modeless) {
        // While a modal form is up, a modeless show is refused, except on a form that is itself
        // modal and visible; there it only activates the form again.
        if (!tracker.modalStack().empty() && !(modal_ && visible_)) raise(CantShowNonModal);
        if (!visible_) {
            visible_ = true;
            if (!mdiParent_) placeOnScreen(nullptr);
            showWindow();
        }
        if (loading_)
            activateAfterLoad_ = true;
        else
            tracker.shown(*this);
        return;
    }
    if (visible_) raise(FormAlreadyDisplayed);
    if (mdiParent_) raise(InvalidProcedureCall);
    Form* owner = tracker.active();
    // A form cannot be its own owner, and a hidden one gives no position to open over.
    if (owner == this || (owner && !owner->visible())) owner = nullptr;
    placeOnScreen(owner);
    visible_ = true;
    modal_ = true;
    // Modality must be set while the window is hidden; Qt ignores a change on a visible one.
    window_->setWindowModality(Qt::ApplicationModal);
    focusFirstField();
    window_->show();
    tracker.modalStarted(*this);
    try {
        app().modalRunner().run(*this);
    } catch (...) {
        // A failing runner must not leave the form on screen or still marked modal.
        if (visible_) hide();
        endModal();
        throw;
    }
    // Recorded before hide() clears visible_. The error is thrown only after the modal state has
    // been taken down.
    const bool stillShown = loaded_ && visible_;
    if (stillShown) hide();
    endModal();
    if (stillShown) throw ModalScriptError("modal form " + name_ + " still shown when its script returned");
}

void Form::endModal() {
    modal_ = false;
    window_->setWindowModality(Qt::NonModal);
    app().activation().modalEnded(*this);
}

// The form stays loaded, so its controls keep their contents for the next show.
void Form::hide() {
    if (!loaded_ || !visible_) return;
    visible_ = false;
    window_->hide();
    if (mdiHolder_) mdiHolder_->hide();
    app().formHidden(*this);
    app().activation().hidden(*this, true);
    if (modalEnd_) modalEnd_();
}

// True means the form is not loaded afterwards, also when it was not loaded to begin with. False
// means a handler or child cancelled, or an unload of this form is already running.
bool Form::unload(UnloadMode cause) {
    if (!loaded_) return true;
    if (unloading_) return false;
    unloading_ = true;
    bool cancel = false;
    try {
        app().note(*this, "QueryUnload " + std::to_string(static_cast<int>(cause)));
        onQueryUnload(cause, cancel);
        // Children are asked only after this form's own query agreed, and onUnload() can still
        // cancel after them.
        if (!cancel && !unloadChildren()) cancel = true;
        if (!cancel) {
            app().note(*this, "Unload");
            onUnload(cancel);
        }
    } catch (...) {
        // Left set, this flag would make every later unload() return false.
        unloading_ = false;
        throw;
    }
    unloading_ = false;
    if (cancel) return false;
    if (visible_) {
        visible_ = false;
        window_->hide();
        if (mdiHolder_) mdiHolder_->hide();
        app().formHidden(*this);
    }
    loaded_ = false;
    shownOnce_ = false;
    // Clearing both placement flags makes the next show choose a position afresh.
    placed_ = false;
    placedByCode_ = false;
    app().activation().hidden(*this, false);
    // Cleared directly instead of through focusControl(), so no LostFocus is raised for a form
    // that is going away.
    activeControl_ = nullptr;
    // loaded_ is already false here, and each member now goes back to its design.
    for (FormMember* m : std::vector<FormMember*>(members_)) m->formUnloaded();
    resetMembers();
    window_->setWindowTitle(QString::fromStdString(design_.caption));
    at_ = design_.at;
    applyGeometry();
    if (modalEnd_) modalEnd_();
    app().formUnloaded(*this);
    return true;
}

void Form::fireActivate() {
    app().note(*this, "Activate");
    app().requestQtActivation(*this);
    onActivate();
}

void Form::fireDeactivate() {
    app().note(*this, "Deactivate");
    onDeactivate();
}

void Form::focusControl(Control* c) {
    if (c == activeControl_) return;
    Control* old = activeControl_;
    // Changed before the handlers run, so they see the new control and may move the focus again.
    // Going from A to B, if A's LostFocus focuses C, the nested call raises B's LostFocus and C's
    // GotFocus; back here the active control is C, so B's GotFocus is skipped.
    activeControl_ = c;
    if (old && old->LostFocus) old->LostFocus();
    if (activeControl_ == c && c && c->GotFocus) c->GotFocus();
}

void Form::pressEnter() {
    if (!loaded_ || !visible_) return;
    auto* focused = dynamic_cast<CommandButton*>(activeControl_);
    // A focused button takes Enter ahead of the default button. If it is not usable, nothing is
    // clicked; the default is not tried instead.
    CommandButton* b = focused ? focused : defaultButton_;
    if (b && b->usable()) b->raiseClick();
}

// Makes the same choice as pressEnter() without clicking, so the two must be changed together.
bool Form::takesEnter() const {
    auto* focused = dynamic_cast<CommandButton*>(activeControl_);
    CommandButton* b = focused ? focused : defaultButton_;
    return b && b->usable();
}

bool Form::takesEscape() const { return cancelButton_ && cancelButton_->usable(); }

void Form::pressEscape() {
    if (!loaded_ || !visible_) return;
    if (cancelButton_ && cancelButton_->usable()) {
        cancelButton_->raiseClick();
        return;
    }
    // A dialog without a cancel button takes Esc as its close box, through its own QueryUnload.
    if (modal_) userClose();
}

std::string Form::caption() const { return window_->windowTitle().toStdString(); }

void Form::setCaption(const std::string& caption) { window_->setWindowTitle(QString::fromStdString(caption)); }

void Form::refresh() {
    if (window_->isVisible()) window_->repaint();
    // Runs pending events too, so other handlers may run before this returns.
    QCoreApplication::processEvents();
}

void Form::move(int left, int top, int width, int height) {
    if (width < 0 || height < 0) raise(InvalidPropertyValue);
    // A call that changes only the size does not count as placing the form.
    if (left != at_.left || top != at_.top) placedByCode_ = true;
    at_ = Geometry{left, top, width, height};
    applyGeometry();
}

namespace {

// The frame the window manager puts around a top-level window: measured on a window of the
// program that shows one, else the style's title bar and border.
QMargins windowFrame(const QWidget* owner) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return {};
    auto measured = [](const QWidget* w) -> std::optional<QMargins> {
        if (!w || !w->isVisible() || !w->isWindow()) return std::nullopt;
        const QRect outer = w->frameGeometry(), inner = w->geometry();
        // Equal rectangles mean no frame is known for this window, so the next candidate is tried.
        if (outer == inner) return std::nullopt;
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    };
    if (auto m = measured(owner)) return *m;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (auto m = measured(w)) return *m;
    const int border = 4;
    // With a style title bar of 24 pixels the top margin is 24 + 4 + 8 = 36.
    return {border, QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) + border + 8, border, border};
}

}  // namespace

void Form::placeOnScreen(const Form* owner) {
    // Places once per load, so a form hidden and shown again stays where it was.
    if (placed_ || mdiParent_) return;
    placed_ = true;
    // A window made a fixed-size dialog by its flags has the fixed border too.
    if (!fixedBorder_ && (window_->windowFlags() & Qt::MSWindowsFixedSizeDialogHint)) setFixedBorder(true);
    const QWidget* ownerWindow = owner ? owner->window().window() : nullptr;
    if (ownerWindow && !ownerWindow->isVisible()) ownerWindow = nullptr;
    const QScreen* screen = ownerWindow && ownerWindow->screen() ? ownerWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QSize size = window_->size();
    std::optional<QPoint> at;
    // A design position of 0,0 counts as none given. move(0, 0, w, h) on such a form changes
    // neither coordinate, so no position is passed on.
    if (placedByCode_ || design_.at.left != 0 || design_.at.top != 0)
        at = QPoint(twipsToPixels(at_.left), twipsToPixels(at_.top));
    std::optional<QRect> ownerFrame;
    if (ownerWindow) ownerFrame = ownerWindow->frameGeometry();
    const QRect place = openingPlace(size, at, ownerFrame, screen->availableGeometry(), windowFrame(ownerWindow));
    // Records the place actually chosen, so a later applyGeometry() does not send the window back
    // to its old position.
    at_.left = pixelsToTwips(place.left());
    at_.top = pixelsToTwips(place.top());
    window_->setGeometry(place);
}

void Form::setFixedBorder(bool on) {
    fixedBorder_ = on;
    if (!on) {
        // setFixedSize() pinned both limits, so both are released.
        window_->setMinimumSize(0, 0);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    applyGeometry();
}

void Form::applyGeometry() {
    // With neither a width nor a height given, the window keeps the size and position Qt gave it.
    if (at_.width <= 0 && at_.height <= 0) return;
    const int width = twipsToPixels(at_.width), height = twipsToPixels(at_.height);
    if (fixedBorder_) window_->setFixedSize(width, height);
    outer().setGeometry(twipsToPixels(at_.left), twipsToPixels(at_.top), width, height);
}

}  // namespace forms
