#pragma once
// The diagram of a pending cadastral transformation as figures, without widgets: the title for
// its kind, the parcel boxes (text and position) in the order they are made, and the lines that
// join mothers to daughters, all in twips of the picture box. The unit workspace turns it into
// labels and lines.
//
//     TransformationLayout::Frame f;    // the design sizes of the workspace's picture box
//     auto d = TransformationLayout::Layout(0, f, {"457 (5)"}, {"458 (1)", "459 (2)"});
//     // d.boxes: mother at 60,495, daughters at 2700,495 and 2700,870; d.lines: two
#include <optional>
#include <string>
#include <vector>

namespace TransformationLayout {

// The title's caption for a kind 0 to 6; nothing for any other kind.
std::optional<std::string> Caption(int kind);
inline constexpr const char* kNoTransformation = "NESSUNA LAVORAZIONE";
// The kind in FLAG_TIPO_TRASF's one-character text: an empty text is kind 0, a text that is no
// whole number is no kind at all.
std::optional<int> KindOf(const std::string& text);

struct Frame {
    int pictureWidth = 4035;
    int titleTop = 60, titleHeight = 255;
    int boxLeft = 60, boxWidth = 1215, boxHeight = 255;  // the template box
};

struct Box {
    std::string text;
    int left = 0, top = 0;
    bool operator==(const Box&) const = default;
};

struct Line {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const Line&) const = default;
};

struct Drawing {
    std::vector<Box> boxes;
    std::vector<Line> lines;
};

// `mothers` and `daughters`: each distinct mother (daughter) of the transformation once, in
// order; the kinds that show one of them take the first (an empty text when there is none).
// A kind outside 0 to 6 draws nothing.
Drawing Layout(int kind, const Frame& frame, const std::vector<std::string>& mothers,
               const std::vector<std::string>& daughters);

// The text of a parcel box: parcel/sub (zeros dropped, the sub only when not blank), a blank,
// and the unit number in parentheses.
std::string BoxText(const std::string& parcel, const std::string& sub, const std::string& unit);

}  // namespace TransformationLayout
