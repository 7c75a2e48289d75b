/*
 * Keeps a Qt widget in step with the design it was built from. The constructor and formUnloaded()
 * apply the same design values, and geometry is held in twips in at_ and converted to pixels when
 * applied, so rounding does not build up. A pointer to the wrapper is stored on the widget as a
 * property, which lets of() go from a widget back to its control.
 */
#include "platform/forms/Control.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "platform/forms/Errors.h"

namespace forms {

namespace {
const char* const ControlProperty = "formsControl";
}

Control::Control(Form& form, std::string name, QWidget* widget, CommonDesign design)
    : FormMember(form), name_(std::move(name)), widget_(widget), design_(std::move(design)) {
    widget_->setObjectName(QString::fromStdString(name_));
    // The pointer goes in as Control* and of() casts it back to the same type, as a trip through
    // void* requires.
    widget_->setProperty(ControlProperty, QVariant::fromValue(static_cast<void*>(this)));
    tag_ = design_.tag;
    at_ = design_.at;
    widget_->setEnabled(design_.enabled);
    widget_->setVisible(design_.visible);
    applyGeometry();
}

Control::~Control() {
    if (form().activeControl_ == this) form().activeControl_ = nullptr;
    delete widget_;
}

Control* Control::of(const QWidget* widget) {
    QVariant v = widget->property(ControlProperty);
    return v.isValid() ? static_cast<Control*>(v.value<void*>()) : nullptr;
}

void Control::formUnloaded() {
    tag_ = design_.tag;
    at_ = design_.at;
    widget_->setEnabled(design_.enabled);
    widget_->setVisible(design_.visible);
    applyGeometry();
}

bool Control::enabled() const { return widget_->isEnabled(); }
void Control::setEnabled(bool enabled) { widget_->setEnabled(enabled); }
bool Control::visible() const { return !widget_->isHidden(); }
void Control::setVisible(bool visible) { widget_->setVisible(visible); }

bool Control::usable() const { return form().loaded() && form().visible() && enabled() && visible(); }

void Control::move(int left, int top, int width, int height) {
    if (width < 0 || height < 0) raise(InvalidPropertyValue);
    at_ = Geometry{left, top, width, height};
    applyGeometry();
}

void Control::applyGeometry() {
    // With width and height both 0 the control is just moved and the widget keeps the size it has.
    if (at_.width > 0 || at_.height > 0)
        widget_->setGeometry(twipsToPixels(at_.left), twipsToPixels(at_.top), twipsToPixels(at_.width),
                             twipsToPixels(at_.height));
    else
        widget_->move(twipsToPixels(at_.left), twipsToPixels(at_.top));
}

void Control::placeIn(Control& container) {
    // Qt hides a widget and moves it to (0, 0) when its parent changes, so both states are read
    // before setParent and put back after it.
    const bool shown = !widget_->isHidden();
    const QRect at = widget_->geometry();
    widget_->setParent(&container.widget());
    widget_->setGeometry(at);
    if (shown) widget_->show();
}

void Control::setFocus() {
    if (!usable()) raise(InvalidProcedureCall);
    form().focusControl(this);
    widget_->setFocus();
}

}  // namespace forms
