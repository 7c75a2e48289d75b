/*
 * Gives Qt widgets the property and event behaviour of the forms toolkit. What a person does
 * arrives as Qt signals or filtered key events and goes through dispatch to the handlers, while
 * type(), click() and choose() let code act as the person and reach the same handlers. The widget
 * controls end their constructors with formUnloaded(), so the first state and the state after an
 * unload come from the same code. CheckBox and ComboBox block Qt's signals while code changes them
 * and fire Click themselves. Timer has no widget and runs on the clock that app() supplies.
 */
#include "platform/forms/Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalBlocker>
#include <QValidator>

#include "platform/forms/Application.h"
#include "platform/forms/Dispatch.h"

namespace forms {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

template <class H>
void fire(const H& handler) {
    if (handler) {
        H copy = handler;  // the handler may replace itself
        copy();
    }
}

}  // namespace

// ---- TextBox

// Keys typed into the widget go through KeyPress before Qt sees them.
class TextKeyFilter : public QObject {
public:
    TextKeyFilter(TextBox& box, QObject* parent) : QObject(parent), box_(box) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        return dispatchTaken([&] { return keyPressed(static_cast<QKeyEvent*>(e)); });
    }

private:
    // True swallows the key, false lets the line edit handle it. Backspace and Delete pass keyDown
    // first as 8 and 46; Delete then goes to Qt, as it types no character, while Backspace goes on
    // to KeyPress as character 8. A key the handlers leave unchanged is typed by Qt; a changed one
    // is inserted here in its place.
    bool keyPressed(QKeyEvent* ke) {
        if (ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete) {
            if (!box_.keyDown(ke->key() == Qt::Key_Delete ? 46 : 8)) return true;
            if (ke->key() == Qt::Key_Delete) return false;
        }
        if (!box_.KeyPress && !box_.form().KeyPress) return false;
        // Tab moves the focus on; it is no typed character.
        if (ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab) return false;
        if (ke->text().isEmpty() || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
        const int typed = static_cast<int>(ke->text().toUcs4().value(0));
        if ((typed == 13 && box_.form().takesEnter()) || (typed == 27 && box_.form().takesEscape())) return false;
        int key = typed;
        if (!box_.keyTyped(key)) return true;
        if (key == typed) return false;
        box_.insertTyped(key);
        return true;
    }

    TextBox& box_;
};

// MaxLength on typing only: a typed text may not grow past the limit, a longer one set by code
// may still shrink.
class TypingLimit : public QValidator {
public:
    TypingLimit(TextBox& box, QObject* parent) : QValidator(parent), box_(box) {}
    State validate(QString& input, int&) const override {
        const int limit = box_.maxLength();
        // With a limit of 5 and 8 characters set by code, an edit leaving 7 passes and one leaving
        // 9 is refused.
        if (limit <= 0 || input.size() <= limit || input.size() <= box_.edit().text().size()) return Acceptable;
        return Invalid;
    }

private:
    TextBox& box_;
};

TextBox::TextBox(Form& form, std::string name, TextBoxDesign design)
    : Control(form, std::move(name), new QLineEdit(&form.window()), {design.at, design.enabled, design.visible, design.tag}),
      edit_(static_cast<QLineEdit*>(&widget())),
      design_(std::move(design)) {
    if (design_.password) edit_->setEchoMode(QLineEdit::Password);
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { textChangedInQt(); });
    edit_->installEventFilter(new TextKeyFilter(*this, edit_));
    formUnloaded();
}

void TextBox::formUnloaded() {
    Control::formUnloaded();
    // Putting the design text back raises no Change; textChangedInQt() still updates last_, which
    // text() returns.
    quiet_ = true;
    setMaxLength(design_.maxLength);
    edit_->setReadOnly(design_.locked);
    setText(design_.text);
    quiet_ = false;
}

void TextBox::textChangedInQt() {
    std::string now = edit_->text().toStdString();
    if (now == last_) return;
    // last_ is stored before Change runs, so a handler that reads text() sees the new value, and
    // setting that same text again raises nothing.
    last_ = std::move(now);
    if (!quiet_) dispatchFor(calls_, [this] { fire(Change); });
}

std::string TextBox::text() const { return last_; }

void TextBox::setText(const std::string& text) {
    QString q = qs(text);
    if (maxLength_ > 0 && q.size() > maxLength_ && !design_.limitTypingOnly) q.truncate(maxLength_);
    byCode(calls_, [&] { edit_->setText(q); });
}

void TextBox::setMaxLength(int maxLength) {
    if (maxLength < 0) raise(InvalidPropertyValue);
    maxLength_ = maxLength;
    if (design_.limitTypingOnly) {
        // A longer text set by code may be shortened by typing but not lengthened.
        edit_->setMaxLength(32767);
        // One validator serves for good, because it asks the box for the current limit at each
        // check. The widget's own limit has to stay wide, or it would cut a text set by code.
        if (!edit_->validator()) edit_->setValidator(new TypingLimit(*this, edit_));
        return;
    }
    byCode(calls_, [&] { edit_->setMaxLength(maxLength > 0 ? maxLength : 32767); });  // a shorter limit cuts the text
}

bool TextBox::locked() const { return edit_->isReadOnly(); }
void TextBox::setLocked(bool locked) { edit_->setReadOnly(locked); }

// The cursor may stand at either end of a selection, so the start is taken from the selection
// itself.
int TextBox::selStart() const { return edit_->hasSelectedText() ? edit_->selectionStart() : edit_->cursorPosition(); }

void TextBox::setSelStart(int start) {
    if (start < 0) raise(InvalidPropertyValue);
    edit_->setCursorPosition(start);
}

int TextBox::selLength() const { return static_cast<int>(edit_->selectedText().size()); }

void TextBox::setSelLength(int length) {
    if (length < 0) raise(InvalidPropertyValue);
    edit_->setSelection(selStart(), length);
}

std::string TextBox::selText() const { return edit_->selectedText().toStdString(); }

bool TextBox::keyDown(int code) {
    if (KeyDown) {
        auto handler = KeyDown;
        handler(code);
    }
    return code != 0;
}

// The form's handler comes first and the box's own gets the key as the form left it. A key of 0
// after either one cancels it, and the caller finds a replacement in key.
bool TextBox::keyTyped(int& key) {
    if (form().KeyPress) {
        auto preview = form().KeyPress;
        preview(key);
        if (key == 0) return false;
    }
    if (KeyPress) {
        auto handler = KeyPress;
        handler(key);
    }
    return key != 0;
}

void TextBox::insertTyped(int key) {
    if (locked()) return;
    // The key's own dispatch, or a test's typing, gets the failure of Change.
    if (key == 8) {
        byCode(calls_, [&] { edit_->backspace(); });
        return;
    }
    if (key < 32) return;
    const char32_t c = static_cast<char32_t>(key);
    const QString typed = QString::fromUcs4(&c, 1);
    // Selected text is about to be replaced and does not count: with a limit of 5, "abcde" and 2
    // characters selected, 5 - 2 + 1 = 4 fits.
    if (design_.limitTypingOnly && maxLength_ > 0 &&
        edit_->text().size() - edit_->selectedText().size() + typed.size() > maxLength_)
        return;
    byCode(calls_, [&] { edit_->insert(typed); });
}

// Feeds the text one code point at a time through the handlers a real key would meet. 13 and 27 go
// to the form when it has a use for them, 127 stands for Delete, and 8 is dropped when keyDown
// cancels it, otherwise it goes on through KeyPress. setFocus() raises an error first if the box
// cannot be reached.
void TextBox::type(const std::string& keys) {
    setFocus();
    for (char32_t c : qs(keys).toUcs4()) {
        int key = static_cast<int>(c);
        if (key == 13 && form().takesEnter()) {
            form().pressEnter();
        } else if (key == 27 && form().takesEscape()) {
            form().pressEscape();
        } else if (key == 127) {
            if (keyDown(46) && !locked()) byCode(calls_, [&] { edit_->del(); });
        } else if (key == 8 && !keyDown(8)) {
        } else if (keyTyped(key)) {
            insertTyped(key);
        }
        if (!form().visible()) break;  // the key closed the form
    }
}

// ---- Label

namespace {
// A caption as shown: "&&" is a literal "&", a single "&" marks the access key.
QString shownCaption(const std::string& caption) {
    QString out;
    QString in = qs(caption);
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Steps over the "&" and keeps the character after it, so "A && &B" gives "A & B". An "&"
        // at the very end has nothing after it and is shown.
        if (in[i] == '&' && i + 1 < in.size()) ++i;
        out += in[i];
    }
    return out;
}
}  // namespace

Label::Label(Form& form, std::string name, LabelDesign design)
    : Control(form, std::move(name), new QLabel(&form.window()), {design.at, design.enabled, design.visible, design.tag}),
      label_(static_cast<QLabel*>(&widget())),
      design_(std::move(design)) {
    formUnloaded();
}

void Label::formUnloaded() {
    Control::formUnloaded();
    setCaption(design_.caption);
    fore_ = design_.foreColor;
    back_ = design_.backColor;
    applyColours();
}

void Label::setCaption(const std::string& caption) {
    caption_ = caption;
    label_->setText(shownCaption(caption));
}

void Label::setForeColor(std::int32_t bbggrr) {
    fore_ = bbggrr;
    applyColours();
}

void Label::setBackColor(std::int32_t bbggrr) {
    back_ = bbggrr;
    applyColours();
}

// A negative colour means the style's own, looked up afresh so that going back to it undoes an
// earlier colour. Without a back colour the background is not filled, and what lies behind the
// label shows through.
void Label::applyColours() {
    QPalette p = label_->palette();
    const QPalette base = QApplication::palette(label_);
    p.setColor(QPalette::WindowText, fore_ >= 0 ? fromVbColor(fore_) : base.color(QPalette::WindowText));
    p.setColor(QPalette::Window, back_ >= 0 ? fromVbColor(back_) : base.color(QPalette::Window));
    label_->setAutoFillBackground(back_ >= 0);
    label_->setPalette(p);
}

// ---- CommandButton

CommandButton::CommandButton(Form& form, std::string name, CommandButtonDesign design)
    : Control(form, std::move(name), new QPushButton(&form.window()), {design.at, design.enabled, design.visible, design.tag}),
      button_(static_cast<QPushButton*>(&widget())),
      design_(std::move(design)) {
    // Stops Qt from making the button answer Enter by itself in a dialog; the default button is
    // the one recorded in the form.
    button_->setAutoDefault(false);
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { dispatch([this] { raiseClick(); }); });
    formUnloaded();
}

CommandButton::~CommandButton() {
    // The form holds plain pointers to these buttons, which would dangle once this one is gone.
    if (form().defaultButton_ == this) form().defaultButton_ = nullptr;
    if (form().cancelButton_ == this) form().cancelButton_ = nullptr;
}

void CommandButton::formUnloaded() {
    Control::formUnloaded();
    setCaption(design_.caption);
    setDefault(design_.isDefault);
    setCancel(design_.isCancel);
}

std::string CommandButton::caption() const { return button_->text().toStdString(); }
void CommandButton::setCaption(const std::string& caption) { button_->setText(qs(caption)); }

bool CommandButton::isDefault() const { return form().defaultButton_ == this; }

// Turning it on takes the role from whichever button had it; turning it off has an effect just on
// the holder, so a plain button returning to its design leaves another's role alone.
void CommandButton::setDefault(bool on) {
    if (on)
        form().defaultButton_ = this;
    else if (form().defaultButton_ == this)
        form().defaultButton_ = nullptr;
}

bool CommandButton::isCancel() const { return form().cancelButton_ == this; }

void CommandButton::setCancel(bool on) {
    if (on)
        form().cancelButton_ = this;
    else if (form().cancelButton_ == this)
        form().cancelButton_ = nullptr;
}

bool CommandButton::click() {
    if (!usable()) return false;
    setFocus();
    // Called without dispatch, so what the handler throws reaches the caller.
    raiseClick();
    return true;
}

void CommandButton::raiseClick() { fire(Click); }

// ---- CheckBox

CheckBox::CheckBox(Form& form, std::string name, CheckBoxDesign design)
    : Control(form, std::move(name), new QCheckBox(&form.window()), {design.at, design.enabled, design.visible, design.tag}),
      box_(static_cast<QCheckBox*>(&widget())),
      design_(std::move(design)) {
    QObject::connect(box_, &QCheckBox::clicked, box_, [this] {
        // A box showing 2 had the third state switched on; switching it off here makes later
        // clicks alternate between 0 and 1.
        box_->setTristate(false);
        dispatch([this] { fire(Click); });
    });
    formUnloaded();
}

void CheckBox::formUnloaded() {
    Control::formUnloaded();
    box_->setText(qs(design_.caption));
    show(design_.value);
}

int CheckBox::value() const {
    switch (box_->checkState()) {
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    default: return 0;
    }
}

void CheckBox::show(int value) {
    QSignalBlocker block(box_);
    box_->setTristate(value == 2);
    box_->setCheckState(value == 2 ? Qt::PartiallyChecked : value == 1 ? Qt::Checked : Qt::Unchecked);
}

void CheckBox::setValue(int value) {
    if (value < 0 || value > 2) raise(InvalidPropertyValue);
    if (value == this->value()) return;
    show(value);
    fire(Click);
}

std::string CheckBox::caption() const { return box_->text().toStdString(); }
void CheckBox::setCaption(const std::string& caption) { box_->setText(qs(caption)); }

bool CheckBox::click() {
    if (!usable()) return false;
    setFocus();
    show(value() == 1 ? 0 : 1);
    fire(Click);
    return true;
}

// ---- ComboBox

int sortedPosition(const std::vector<std::string>& items, const std::string& text) {
    // Walks back from the end past items that sort after the text, ignoring case, so an equal item
    // stays ahead of the new one: "BETA" into {"Alfa", "beta"} gives 2. The items must already be
    // in order.
    const QString t = qs(text);
    int pos = static_cast<int>(items.size());
    while (pos > 0 && QString::compare(qs(items[static_cast<std::size_t>(pos - 1)]), t, Qt::CaseInsensitive) > 0) --pos;
    return pos;
}

ComboBox::ComboBox(Form& form, std::string name, ComboBoxDesign design)
    : Control(form, std::move(name), new QComboBox(&form.window()), {design.at, design.enabled, design.visible, design.tag}),
      combo_(static_cast<QComboBox*>(&widget())),
      design_(std::move(design)) {
    combo_->setEditable(false);
    // The list drops below the box at the height of its items; the style's list over the box
    // grows to the screen's height while no item is chosen.
    combo_->setStyleSheet("QComboBox { combobox-popup: 0; }");
    // Qt sends activated for a person's choice, also when the same item is picked again, and not
    // when code sets the index.
    QObject::connect(combo_, &QComboBox::activated, combo_, [this] { dispatch([this] { fire(Click); }); });
    formUnloaded();
}

void ComboBox::formUnloaded() {
    Control::formUnloaded();
    QSignalBlocker block(combo_);
    combo_->clear();
    combo_->setCurrentIndex(-1);
    newIndex_ = -1;
}

void ComboBox::checkIndex(int index, Error error) const {
    if (index < 0 || index >= listCount()) raise(error);
}

// In a sorted list the index given is ignored and the text decides the place; otherwise -1
// appends.
void ComboBox::addItem(const std::string& text, int index) {
    int pos;
    if (design_.sorted) {
        std::vector<std::string> items;
        items.reserve(static_cast<std::size_t>(listCount()));
        for (int i = 0; i < listCount(); ++i) items.push_back(list(i));
        pos = sortedPosition(items, text);
    } else if (index == -1) {
        pos = listCount();
    } else {
        if (index < 0 || index > listCount()) raise(InvalidProcedureCall);
        pos = index;
    }
    const int current = listIndex();
    QSignalBlocker block(combo_);
    combo_->insertItem(pos, qs(text), QVariant(static_cast<qint32>(0)));
    // Qt selects the first item put into an empty box, so no choice is set back to -1. An existing
    // choice follows its item: with index 2 chosen, an insert at 1 makes it 3, and one at 3 leaves
    // it at 2.
    combo_->setCurrentIndex(current < 0 ? -1 : (pos <= current ? current + 1 : current));
    newIndex_ = pos;
}

void ComboBox::removeItem(int index) {
    checkIndex(index, InvalidProcedureCall);
    const int current = listIndex();
    QSignalBlocker block(combo_);
    combo_->removeItem(index);
    combo_->setCurrentIndex(current == index ? -1 : (index < current ? current - 1 : current));
}

void ComboBox::clear() {
    QSignalBlocker block(combo_);
    combo_->clear();
    combo_->setCurrentIndex(-1);
    newIndex_ = -1;
}

int ComboBox::listCount() const { return combo_->count(); }

std::string ComboBox::list(int index) const {
    if (index < 0 || index >= listCount()) return std::string();
    return combo_->itemText(index).toStdString();
}

int ComboBox::listIndex() const { return combo_->currentIndex(); }

void ComboBox::setListIndex(int index) {
    if (index < -1 || index >= listCount()) raise(InvalidPropertyValue);
    if (index == listIndex()) return;
    {
        QSignalBlocker block(combo_);
        combo_->setCurrentIndex(index);
    }
    fire(Click);
}

std::int32_t ComboBox::itemData(int index) const {
    checkIndex(index, InvalidPropertyArrayIndex);
    return combo_->itemData(index).value<qint32>();
}

void ComboBox::setItemData(int index, std::int32_t data) {
    checkIndex(index, InvalidPropertyArrayIndex);
    combo_->setItemData(index, QVariant(static_cast<qint32>(data)));
}

std::string ComboBox::text() const { return list(listIndex()); }

bool ComboBox::choose(int index) {
    if (!usable()) return false;
    checkIndex(index, InvalidPropertyValue);
    setFocus();
    {
        QSignalBlocker block(combo_);
        combo_->setCurrentIndex(index);
    }
    // Fires even when the index was already chosen, as Qt's activated does, unlike setListIndex().
    fire(Click);
    return true;
}

// ---- Timer

Timer::Timer(Form& form, std::string name, TimerDesign design)
    : FormMember(form), name_(std::move(name)), design_(design), interval_(design.interval), enabled_(design.enabled) {
    if (form.loaded()) restart();
}

Timer::~Timer() { stop(); }

void Timer::formLoaded() { restart(); }

void Timer::formUnloaded() {
    stop();
    interval_ = design_.interval;
    enabled_ = design_.enabled;
}

void Timer::setInterval(int ms) {
    if (ms < 0) raise(InvalidPropertyValue);
    interval_ = ms;
    // Restarts the wait from zero even if the interval is the same, whereas setEnabled() with the
    // same value leaves a running timer alone.
    restart();
}

void Timer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    restart();
}

void Timer::stop() {
    // The clock may have been destroyed first, as a ManualClock in a test can be; the token shows
    // this before clock_ is used.
    if (id_ != 0 && !clockLife_.expired()) clock_->stop(id_);
    id_ = 0;
}

void Timer::restart() {
    stop();
    if (!form().loaded() || !enabled_ || interval_ <= 0) return;
    Clock& clock = app().clock();
    // The timer stays on this clock until its next restart, even if app() is given another one
    // meanwhile.
    clock_ = &clock;
    clockLife_ = clock.lifeToken();
    id_ = clock.start(interval_, [this] { fire(Tick); });
}

}  // namespace forms
