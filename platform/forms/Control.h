#pragma once
// The base of every control: a thin wrapper over its Qt widget, with the toolkit's common
// properties. The widget lives as long as the wrapper; at unload the control returns to its design.
#include <functional>
#include <string>

#include "platform/forms/Form.h"
#include "platform/forms/Geometry.h"

class QWidget;

namespace forms {

// Properties every control is designed with.
struct CommonDesign {
    Geometry at{};  // twips
    bool enabled = true;
    bool visible = true;
    std::string tag{};
};

class Control : public FormMember {
public:
    ~Control() override;

    const std::string& name() const { return name_; }
    QWidget& widget() const { return *widget_; }

    const std::string& tag() const { return tag_; }
    void setTag(const std::string& tag) { tag_ = tag; }
    bool enabled() const;
    void setEnabled(bool enabled);
    // The control's own Visible: true on a hidden form or an inactive page as long as the control
    // itself is not hidden.
    bool visible() const;
    void setVisible(bool visible);

    // Twips, as set (not rounded to pixels). A negative width or height is InvalidPropertyValue
    // and leaves the control as it was.
    Geometry geometry() const { return at_; }
    void move(int left, int top, int width, int height);
    void move(int left, int top) { move(left, top, at_.width, at_.height); }

    // Gives the control the focus: LostFocus of the control that had it, then GotFocus.
    // InvalidProcedureCall when the form is not shown or the control is disabled or hidden.
    void setFocus();
    bool hasFocus() const { return form().activeControl() == this; }

    // Moves this control into `container` (a frame, a picture box), keeping its own position,
    // which is then relative to the container.
    void placeIn(Control& container);

    std::function<void()> GotFocus;
    std::function<void()> LostFocus;

    // The control a widget belongs to, if any.
    static Control* of(const QWidget* widget);

protected:
    Control(Form& form, std::string name, QWidget* widget, CommonDesign design);
    void formUnloaded() override;
    // True when the person can reach the control: its form shown, itself enabled and visible.
    bool usable() const;

private:
    void applyGeometry();
    std::string name_;
    QWidget* widget_;
    CommonDesign design_;
    std::string tag_;
    Geometry at_;
};

}  // namespace forms
