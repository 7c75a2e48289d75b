#pragma once
// Dialogs of the handheld program in the style of its original framework, on the forms core:
// DoModal through the modal runner (tests script it), data exchange between members and controls,
// OnInitDialog, OnOK and OnCancel that a dialog overrides, EndDialog also from OnInitDialog.
// Closing the window by its close box is OnCancel: nothing the dialog holds is confirmed.
// A dialog opens centred over the window it belongs to, at its designed size in pixels.
#include <functional>
#include <string>
#include <vector>

#include "platform/forms/Control.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

class QListWidget;
class QScrollBar;

namespace mfc {

enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct CDataExchange {
    bool m_bSaveAndValidate;  // true: controls -> members
};

void DDX_Text(CDataExchange& dx, forms::TextBox& box, std::string& value);

// Pixel geometry for controls (the forms core works in twips).
forms::Geometry px(int left, int top, int width, int height);

class CDialog : public forms::Form {
public:
    CDialog(std::string name, std::string caption, int width, int height);

    // Shows the dialog modally and returns the id it ended with (IDCANCEL when closed otherwise).
    int DoModal();
    void EndDialog(int result);
    // true: controls into the members; false: members into the controls.
    bool UpdateData(bool saveAndValidate = true);
    // The person closes the window by its close box: the dialog's Cancel, as on the device.
    void Close() { userClose(); }

    virtual bool OnInitDialog() {
        UpdateData(false);
        return true;
    }
    virtual void OnOK() {
        UpdateData(true);
        EndDialog(IDOK);
    }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

protected:
    virtual void DoDataExchange(CDataExchange& dx) { (void)dx; }
    void onLoad() override;
    void onQueryUnload(forms::UnloadMode cause, bool& cancel) override;

private:
    // Centred over the window it belongs to, inside the screen.
    void placeOverOwner();
    int result_ = IDCANCEL;
    bool initialising_ = false;
    bool endedInInit_ = false;
};

// A single-column list box: index -1 after filling, items in insertion order unless sorted.
class ListBox : public forms::Control {
public:
    ListBox(forms::Form& form, std::string name, forms::Geometry at, bool sorted = false);
    void addString(const std::string& text);
    void resetContent();
    int getCount() const;
    int getCurSel() const;
    void setCurSel(int index);  // -1 clears the selection; raises nothing
    std::string getText(int index) const;
    // The horizontal scroll extent, in pixels: every item is that wide.
    void setHorizontalExtent(int pixels);
    // The person picks item `index`: the selection, then SelChange.
    void choose(int index);
    std::function<void()> SelChange;
    QListWidget& list() const { return *list_; }

private:
    void formUnloaded() override;
    QListWidget* list_;
    bool sorted_;
    std::vector<std::string> items_;
};

// A vertical scroll bar with the requests the dialogs handle.
class ScrollBar : public forms::Control {
public:
    enum Request { LineUp, LineDown, PageUp, PageDown, ThumbPosition, ThumbTrack, Top, Bottom, EndScroll };
    ScrollBar(forms::Form& form, std::string name, forms::Geometry at);
    void setRange(int min, int max);
    void setPos(int pos);
    int pos() const;
    // The person scrolls: Scroll(request, thumb position).
    void scroll(Request request, int thumb = 0);
    std::function<void(Request, int)> Scroll;

private:
    QScrollBar* bar_;
};

}  // namespace mfc
