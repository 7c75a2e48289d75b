#pragma once
// Line breaking for message boxes on a narrow screen: breaks a text at blanks so that no line is
// wider than a width in pixels, and breaks a word that alone is wider inside the word.
//
//     QString shown = prompt::wrapToWidth(text, box.fontMetrics(), 180);
#include <QString>

class QFontMetrics;

namespace prompt {

// `text` with line breaks added; its own line breaks stay. A width below one character breaks
// after every character.
QString wrapToWidth(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace prompt
