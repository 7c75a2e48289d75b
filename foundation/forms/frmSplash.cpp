/*
 * Draws a frameless start-up window, fills in its icon and version when it loads, and closes it on
 * a printable key or a click on the frame. The constructor installs one event filter on the window
 * and on Frame1; that filter hands the input to Form_KeyPress and Frame1_Click, which both end in
 * unload. ShowPainted pumps events itself, because the caller's start-up work may not return to
 * the event loop for a while.
 */
#include "foundation/forms/frmSplash.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "foundation/shell/clsCtrlForms.h"
#include "foundation/text/UtilityVarie.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Screen.h"

// The object is made at the first call and starts as 1.0.0. onLoad reads it once, so a version set
// after the load does not reach the label.
ProgramVersion& CurrentProgramVersion() {
    static ProgramVersion v;
    return v;
}

namespace {
// Keys reach the splash before its controls; a click on the frame closes it.
class SplashInput : public QObject {
public:
    // The window is the filter's parent, so Qt deletes the filter together with it.
    explicit SplashInput(frmSplash& f) : QObject(&f.window()), f_(f) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            QString t = static_cast<QKeyEvent*>(e)->text();
            // Keys without printable text, such as Shift or the arrows, fall through to false and
            // continue to their usual receiver.
            if (!t.isEmpty() && t.at(0).isPrint()) {
                const int key = t.at(0).unicode();
                forms::dispatch([&] { f_.Form_KeyPress(key); });
                return true;
            }
        } else if (e->type() == QEvent::MouseButtonRelease && watched == &f_.Frame1.widget()) {
            forms::dispatch([&] { f_.Frame1_Click(); });
            return true;
        }
        return false;
    }

private:
    frmSplash& f_;
};

void setFont(forms::Label& l, double points, bool bold) {
    QFont f("Arial");
    f.setPointSizeF(points);
    f.setBold(bold);
    l.widget().setFont(f);
}
}  // namespace

frmSplash::frmSplash() : Form("frmSplash", {.caption = "", .at = {0, 0, 7245, 4245}}) {
    // Never the keyboard's window: keys typed during the start-up go to the login behind it.
    window().setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window().setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(lblProductName, 32.25, true);
    setFont(lblCompanyProduct, 18, true);
    setFont(lblPlatform, 15.75, true);
    setFont(lblVersion, 12, true);
    setFont(lblWarning, 8.25, false);
    if (auto* q = dynamic_cast<QLabel*>(&lblPlatform.widget())) q->setAlignment(Qt::AlignRight);
    if (auto* q = dynamic_cast<QLabel*>(&lblVersion.widget())) q->setAlignment(Qt::AlignRight);
    auto* input = new SplashInput(*this);
    window().installEventFilter(input);
    Frame1.widget().installEventFilter(input);
}

void frmSplash::onLoad() {
    FormRegistry().AddForm(*this);
    const forms::Geometry g = geometry();
    // Twips throughout: a width of 7245 on a screen 28800 wide gives a left edge of 10777.
    move((forms::Screen::widthTwips() - g.width) / 2, (forms::Screen::heightTwips() - g.height) / 2);
    if (auto* q = dynamic_cast<QLabel*>(&imgLogo.widget())) {
        QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) q->setPixmap(icon.pixmap(32, 32));
    }
    const ProgramVersion& v = CurrentProgramVersion();
    lblVersion.setCaption("Version " + UtilityVarie::ToText(v.major) + "." + UtilityVarie::ToText(v.minor) + "." +
                          UtilityVarie::ToText(v.revision));
}

void frmSplash::ShowPainted() {
    show();
    QWidget& w = window();
    QElapsedTimer waited;
    waited.start();
    // The native window handle is null until Qt creates it, hence the test before isExposed. The
    // 2000 ms limit keeps the start-up from hanging when the window is never exposed. User input
    // is left in the queue, not discarded.
    while (!(w.windowHandle() && w.windowHandle()->isExposed()) && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(5);
    }
    // repaint draws at once, where update would only queue a paint event.
    w.repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::sendPostedEvents();
}

void frmSplash::onUnload(bool&) { FormRegistry().RemForm(*this); }

void frmSplash::resetMembers() {
    progress_ = 0;
    progressVisible_ = false;
}

void frmSplash::PortamiDavanti() {
    window().repaint();
    lblWarning.setVisible(true);
    progress_ = 0;
    progressVisible_ = true;
    window().repaint();
    UtilityVarie::SetTopMost(&window(), 1);
}

void frmSplash::goon() {
    ++progress_;
    window().repaint();
}

void frmSplash::Form_KeyPress(int keyAscii) {
    // A key is ignored while the splash is not the active form.
    if (keyAscii != 0 && isActive()) unload();
}

void frmSplash::Frame1_Click() { unload(); }
