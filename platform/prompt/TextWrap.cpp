#include "platform/prompt/TextWrap.h"

#include <QFontMetrics>
#include <QStringList>

namespace prompt {

namespace {

// Appends `word` to the lines, starting a new line where it would not fit.
void place(QStringList& lines, const QString& word, const QFontMetrics& metrics, int width) {
    QString rest = word;
    while (!rest.isEmpty()) {
        const QString joined = lines.last().isEmpty() ? rest : lines.last() + ' ' + rest;
        if (metrics.horizontalAdvance(joined) <= width) {
            lines.last() = joined;
            return;
        }
        if (!lines.last().isEmpty()) {
            lines.append(QString());
            continue;
        }
        // A word wider than the line on its own: as many characters as fit, at least one.
        int n = 1;
        while (n < rest.size() && metrics.horizontalAdvance(rest.left(n + 1)) <= width) ++n;
        lines.last() = rest.left(n);
        rest = rest.mid(n);
        if (!rest.isEmpty()) lines.append(QString());
    }
}

}  // namespace

QString wrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList out;
    for (const QString& paragraph : text.split('\n')) {
        if (metrics.horizontalAdvance(paragraph) <= width) {
            out += paragraph;  // as written, blanks and all
            continue;
        }
        QStringList lines{QString()};
        for (const QString& word : paragraph.split(' ', Qt::SkipEmptyParts)) place(lines, word, metrics, width);
        out += lines;
    }
    return out.join('\n');
}

}  // namespace prompt
