#pragma once
// Key codes and shift states as forms' KeyDown handlers see them (the codes of the original
// toolkit), taken from Qt key events.
class QKeyEvent;

namespace forms {

inline constexpr int vbKeyShiftMask = 1;
inline constexpr int vbKeyCtrlMask = 2;
inline constexpr int vbKeyAltMask = 4;
// The key between left Shift and Z on European keyboards ("<>" on Italian ones).
inline constexpr int vbKeyOem102 = 226;

// The key code of a press: letters and digits as their upper-case characters, the "<>" key as
// vbKeyOem102 (Qt::Key_Less/Key_Greater or X11 keycode 94), other keys as Qt's code.
int keyCodeOf(const QKeyEvent& e);
int shiftStateOf(const QKeyEvent& e);

}  // namespace forms
