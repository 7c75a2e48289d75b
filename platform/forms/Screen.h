#pragma once
// The screen as forms see it: the mouse pointer as one value (the last one set holds, however many
// times a busy pointer was set before) and the screen's size in twips.
namespace forms {

enum MousePointer : int {
    vbDefault = 0,
    vbArrow = 1,
    vbCrosshair = 2,
    vbIbeam = 3,
    vbSizeAll = 5,
    vbSizeNESW = 6,
    vbSizeNS = 7,
    vbSizeNWSE = 8,
    vbSizeWE = 9,
    vbUpArrow = 10,
    vbHourglass = 11,
    vbNoDrop = 12,
    vbArrowHourglass = 13,
    vbArrowQuestion = 14,
    vbSizePointer = 15,
    vbCustom = 99,  // no custom cursor here: shown as the arrow
};

class Screen {
public:
    static int mousePointer();
    // Replaces the pointer: Qt's override-cursor stack holds at most this one cursor.
    // A value the toolkit does not know is InvalidPropertyValue; the icon, size and custom
    // pointers show as the arrow and the four-way arrow.
    static void setMousePointer(int pointer);
    static int widthTwips();
    static int heightTwips();
};

}  // namespace forms
