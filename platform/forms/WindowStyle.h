#pragma once
// Window styles and placement of dialogs that the plain form does not give:
// - fixedDialog: fixed border, no minimise or maximise button, no task-bar button; with
//   closeBox false also no window menu and so no close box (Esc or a button is the only way out);
// - toolWindow: the fixed tool-window border of small pick lists;
// - borderless: no border and no caption (a strip docked in a main window);
// - placeAtCursor: the top-left corner at the mouse pointer, pulled back inside the screen.
#include "platform/forms/Form.h"

namespace forms {

void fixedDialog(Form& form, bool closeBox = true);
void toolWindow(Form& form);
void borderless(Form& form);
void placeAtCursor(Form& form);

}  // namespace forms
