#include "platform/prompt/QtPrompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QLayout>
#include <algorithm>
#include <vector>

#include "platform/prompt/TextWrap.h"

namespace prompt {

std::string displayText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

namespace {

struct ButtonSpec {
    QMessageBox::StandardButton qt;
    Answer answer;
};

std::vector<ButtonSpec> buttonsOf(Buttons b) {
    switch (b) {
    case Buttons::OK: return {{QMessageBox::Ok, OK}};
    case Buttons::OKCancel: return {{QMessageBox::Ok, OK}, {QMessageBox::Cancel, Cancel}};
    case Buttons::AbortRetryIgnore:
        return {{QMessageBox::Abort, Abort}, {QMessageBox::Retry, Retry}, {QMessageBox::Ignore, Ignore}};
    case Buttons::YesNoCancel: return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}, {QMessageBox::Cancel, Cancel}};
    case Buttons::YesNo: return {{QMessageBox::Yes, Yes}, {QMessageBox::No, No}};
    case Buttons::RetryCancel: return {{QMessageBox::Retry, Retry}, {QMessageBox::Cancel, Cancel}};
    }
    return {{QMessageBox::Ok, OK}};
}

QMessageBox::Icon iconOf(Icon i) {
    switch (i) {
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A box is never minimised or maximised: a window manager that offers the buttons anyway
// (openbox draws every button of its title layout) gets it straight back, so a modal box never
// hides while it holds the program.
class KeepShown : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::WindowStateChange || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
            QMetaObject::invokeMethod(
                w, [w] { w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)); },
                Qt::QueuedConnection);
        return false;
    }
};

}  // namespace

QtPrompter::QtPrompter(QtPrompterOptions options) : options_(std::move(options)) {}

QWidget* QtPrompter::parent() const {
    if (QWidget* active = QApplication::activeWindow()) return active;
    return options_.owner ? options_.owner() : nullptr;
}

std::unique_ptr<QMessageBox> QtPrompter::makeBox(const Message& m) const {
    auto box = std::make_unique<QMessageBox>(iconOf(m.icon), QString::fromStdString(m.title), QString(),
                                             QMessageBox::NoButton, parent());
    const QString text = QString::fromStdString(displayText(m.text));
    box->setText(text);
    QMessageBox::StandardButtons all;
    const auto specs = buttonsOf(m.buttons);
    for (const auto& s : specs) all |= s.qt;
    box->setStandardButtons(all);
    // On a narrow screen the text is broken into lines until the whole box fits.
    for (int budget = options_.maxWidth; options_.maxWidth > 0 && budget > 40 && box->layout() &&
                                         box->layout()->totalMinimumSize().width() > options_.maxWidth;
         budget -= 8)
        box->setText(wrapToWidth(text, box->fontMetrics(), budget));
    std::size_t def = static_cast<std::size_t>(m.defaultButton > 0 ? m.defaultButton - 1 : 0);
    if (def < specs.size()) box->setDefaultButton(specs[def].qt);
    box->installEventFilter(new KeepShown(box.get()));
    return box;
}

Answer QtPrompter::message(const Message& m) {
    auto box = makeBox(m);
    return run(*box, m);
}

Answer QtPrompter::run(QMessageBox& box, const Message& m) const {
    box.exec();
    const auto specs = buttonsOf(m.buttons);
    auto pressed = box.standardButton(box.clickedButton());
    for (const auto& s : specs)
        if (s.qt == pressed) return s.answer;
    // Closed without a button: the cancel-like answer, else the only one.
    for (const auto& s : specs)
        if (s.answer == Cancel) return Cancel;
    return specs.size() == 1 ? specs[0].answer : No;
}

void QtPrompter::notice(const Message& m) {
    auto box = makeBox(m);
    // Below the box typed into, so that the typing stays in sight. A window manager may leave Qt
    // without an active window: the modal window on top is then the one typed into.
    QPointer<QWidget> typing = QApplication::focusWidget();
    if (QWidget* modal = QApplication::activeModalWidget(); !typing && modal)
        typing = modal->focusWidget() ? modal->focusWidget() : modal;
    if (typing) {
        box->adjustSize();
        QPoint at = typing->mapToGlobal(QPoint(0, typing->height() + 8));
        if (const QScreen* screen = typing->screen()) {
            const QRect free = screen->availableGeometry();
            at.setX(std::max(free.left(), std::min(at.x(), free.right() - box->width())));
            if (at.y() + box->height() + 40 > free.bottom()) at.setY(typing->mapToGlobal(QPoint(0, 0)).y() - box->height() - 48);
            at.setY(std::max(free.top() + 32, at.y()));
        }
        box->move(at);
    }
    // Modal, with its OK the default and the escape button: Enter and Esc close the notice and
    // never reach the window beneath (its default or cancel button).
    run(*box, m);
    if (typing && typing->isVisible() && typing->isEnabled()) typing->setFocus(Qt::OtherFocusReason);
}

std::optional<std::string> QtPrompter::input(const Input& in) {
    bool ok = false;
    QString text = QInputDialog::getText(parent(), QString::fromStdString(in.title),
                                         QString::fromStdString(displayText(in.prompt)), QLineEdit::Normal,
                                         QString::fromStdString(in.defaultText), &ok);
    if (!ok) return std::nullopt;
    return text.toStdString();
}

void QtPrompter::beep() { QApplication::beep(); }

}  // namespace prompt
