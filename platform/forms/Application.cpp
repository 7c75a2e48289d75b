#include "platform/forms/Application.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "platform/forms/Clock.h"
#include "platform/forms/Control.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/forms/MdiForm.h"
#include "platform/forms/ModalRunner.h"

namespace forms {

Application& app() {
    static Application instance;
    return instance;
}

// What Qt tells about the person's doings. Qt's focus window follows our own activations a little
// late, so a change while one of our requests is pending is Qt catching up, not the person; any
// other change to one of our forms is a switch, and a change to a window of no form is dropped.
// A mouse press on a form that is not the active one is a switch in any case.
struct Application::QtInput : QObject {
    explicit QtInput(Application& a) : app(a) {}
    Application& app;
    QPointer<QWindow> pending;

    void focusWindowChanged(QWindow* w) {
        if (pending) {
            if (w == pending) pending = nullptr;
            return;
        }
        if (!w) return;
        for (Form* f : app.all_)
            if (f->window().windowHandle() == w) {
                app.activation_.userSwitch(*f);
                return;
            }
    }
    void focusChanged(QWidget* now) {
        for (QWidget* w = now; w; w = w->parentWidget())
            if (Control* c = Control::of(w)) {
                if (c->form().loaded() && c->form().visible()) c->form().focusControl(c);
                return;
            }
    }
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress && obj->isWidgetType()) dispatch([&] { mousePressed(obj); });
        return false;
    }
    void mousePressed(QObject* obj) {
        // The innermost form under the press: an MDI child before its frame.
        Form* f = nullptr;
        for (QWidget* w = static_cast<QWidget*>(obj); w && !f; w = w->parentWidget()) f = app.formOfWindow(w);
        const bool switches =
            f && (f->mdiParent() ? app.activation_.activeChild(*f->mdiParent()) != f : !f->isActive());
        if (switches) {
            pending = nullptr;
            app.activation_.userSwitch(*f);
        }
    }
};

Application::Application() {
    auto* qapp = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!qapp) return;
    // The run ends when the last loaded form unloads, not when Qt sees its last window close.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    qt_ = new QtInput(*this);
    qt_->setParent(qapp);
    QObject::connect(qapp, &QGuiApplication::focusWindowChanged, qt_,
                     [this](QWindow* w) { dispatch([&] { qt_->focusWindowChanged(w); }); });
    QObject::connect(qapp, &QApplication::focusChanged, qt_, [this](QWidget*, QWidget* now) {
        dispatch([&] { qt_->focusChanged(now); });
    });
    qapp->installEventFilter(qt_);
}

void Application::requestQtActivation(Form& f) {
    QWidget& w = f.window();
    // A window that never takes the keyboard (a splash) is not asked for it.
    if (!w.isVisible() || (w.windowFlags() & Qt::WindowDoesNotAcceptFocus)) return;
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w.raise();
    w.activateWindow();
    if (qt_ && w.windowHandle() && QGuiApplication::focusWindow() != w.windowHandle()) qt_->pending = w.windowHandle();
}

void Application::formHidden(Form& f) {
    if (qt_ && qt_->pending && qt_->pending == f.window().windowHandle()) qt_->pending = nullptr;
}

Form* Application::formOfWindow(QWidget* widget) const {
    for (Form* f : all_)
        if (&f->window() == widget) return f;
    return nullptr;
}

Clock& Application::clock() {
    static QtClock real;
    return clock_ ? *clock_ : real;
}

Clock* Application::setClock(Clock* clock) {
    Clock* old = clock_;
    clock_ = clock;
    return old;
}

ModalRunner& Application::modalRunner() {
    static EventLoopModalRunner real;
    return runner_ ? *runner_ : real;
}

ModalRunner* Application::setModalRunner(ModalRunner* runner) {
    ModalRunner* old = runner_;
    runner_ = runner;
    return old;
}

void Application::note(const Form& form, const std::string& event) {
    if (trace_) trace_->push_back(form.name() + " " + event);
}

void Application::formCreated(Form& f) { all_.push_back(&f); }

void Application::formDestroyed(Form& f) {
    all_.erase(std::remove(all_.begin(), all_.end(), &f), all_.end());
    loaded_.erase(std::remove(loaded_.begin(), loaded_.end(), &f), loaded_.end());
    activation_.forget(f);
}

void Application::formLoaded(Form& f) {
    loaded_.push_back(&f);
    note(f, "Load");
}

void Application::formUnloaded(Form& f) {
    loaded_.erase(std::remove(loaded_.begin(), loaded_.end(), &f), loaded_.end());
    if (!loaded_.empty() || !activation_.modalStack().empty()) return;
    if (quitRun_) quitRun_();
    auto hooks = std::move(endHooks_);
    endHooks_.clear();
    for (auto& h : hooks) h();
}

void Application::run() {
    if (loaded_.empty()) return;
    QEventLoop loop;
    quitRun_ = [&loop] { loop.quit(); };
    loop.exec();
    quitRun_ = nullptr;
}

}  // namespace forms
