/*
 * Works out where the boxes and joining lines of a transformation diagram go, as plain numbers.
 * The kind read by KindOf goes to Layout, which asks Caption whether it exists and then places
 * boxes from the frame's sizes. Lines are computed from boxes already placed, so the boxes must be
 * pushed first. Nothing is kept between calls.
 */
#include "editor/units/TransformationLayout.h"

#include <cstdint>

#include "foundation/text/UtilityVarie.h"
#include "platform/core/NumberText.h"

namespace TransformationLayout {

namespace {

// Halves go to the even neighbour: with the default frame a box at 495 has its middle at 622.5,
// drawn at 622, and one at 870 has 997.5, drawn at 998.
int round(double v) { return static_cast<int>(core::roundHalfEven(v)); }

}  // namespace

std::optional<std::string> Caption(int kind) {
    switch (kind) {
    case 0: return "F R A Z I O N A M E N T O";
    case 1: return "A C C O R P A M E N T O";
    case 2: return "R I N U M E R A Z I O N E";
    case 3: return "SEMPLICE ESISTENZA";
    case 4: return "R I A C C A T A S T A M E N T O";
    case 5: return "D E M O L I Z I O N E";
    case 6: return "C A M B I O   P A R T I C E L L A";
    default: return std::nullopt;
    }
}

std::optional<int> KindOf(const std::string& text) {
    if (text.empty()) return 0;
    const auto n = core::parseNumberStrict(text);
    // "2.5" is refused here, but "9" passes as 9: the range is left to Caption.
    if (!n || *n != static_cast<int>(*n)) return std::nullopt;
    return static_cast<int>(*n);
}

Drawing Layout(int kind, const Frame& f, const std::vector<std::string>& mothers,
               const std::vector<std::string>& daughters) {
    Drawing d;
    // This gate is what lets the default branch below stand for kinds 2 and 6 alone.
    if (!Caption(kind)) return d;
    // With the default frame 60+255+180 gives 495, and the right column starts at 4035-1215-120 =
    // 2700.
    const int top0 = f.titleTop + f.titleHeight + 180;
    const int right = f.pictureWidth - f.boxWidth - 120;
    const int centred = round(f.pictureWidth / 2.0 - f.boxWidth / 2.0);
    const std::string firstMother = mothers.empty() ? "" : mothers.front();
    const std::string firstDaughter = daughters.empty() ? "" : daughters.front();
    // From the right edge of the left box to the left edge of the right box, both at mid-height.
    auto join = [&](const Box& from, const Box& to, bool fromIsLeft) {
        const Box& l = fromIsLeft ? from : to;
        const Box& r = fromIsLeft ? to : from;
        const int lx = l.left + f.boxWidth, ly = round(l.top + f.boxHeight / 2.0);
        const int rx = r.left, ry = round(r.top + f.boxHeight / 2.0);
        // The line starts at `from`, so in kind 1 it runs leftwards, from the daughter's left edge
        // at 2700 to a mother's right edge at 120+1215 = 1335.
        d.lines.push_back(fromIsLeft ? Line{lx, ly, rx, ry} : Line{rx, ry, lx, ly});
    };
    switch (kind) {
    case 0: {
        d.boxes.push_back({firstMother, f.boxLeft, top0});
        int top = top0;
        for (const std::string& t : daughters) {
            d.boxes.push_back({t, right, top});
            top = round(top + f.boxHeight + 120.0);
        }
        // Box 0 is the mother; without daughters the loop draws no line.
        for (std::size_t i = 1; i < d.boxes.size(); ++i) join(d.boxes[0], d.boxes[i], true);
        break;
    }
    case 1: {
        d.boxes.push_back({firstDaughter, right, top0});
        int top = top0;
        for (const std::string& t : mothers) {
            d.boxes.push_back({t, 120, top});
            top = round(top + f.boxHeight + 120.0);
        }
        for (std::size_t i = 1; i < d.boxes.size(); ++i) join(d.boxes[0], d.boxes[i], false);
        break;
    }
    case 3:
    case 4:
    case 5: d.boxes.push_back({firstMother, centred, top0}); break;
    default:  // 2 and 6
        d.boxes.push_back({firstMother, f.boxLeft, top0});
        d.boxes.push_back({firstDaughter, right, top0});
        join(d.boxes[0], d.boxes[1], true);
        break;
    }
    return d;
}

std::string BoxText(const std::string& parcel, const std::string& sub, const std::string& unit) {
    // A row without a parcel shows none (the sub alone means nothing).
    return (parcel.empty() ? std::string() : UtilityVarie::FormatParcelSub(parcel, sub)) + " (" + unit + ")";
}

}  // namespace TransformationLayout
