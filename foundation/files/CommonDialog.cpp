/*
 * Shows the open and save dialogs from the fields of CommonDialog and writes the choice back into
 * them. ShowOpen and ShowSave share show(), which copies the fields into a Request and passes it
 * to the current chooser: a Qt file dialog, unless SetChooser has put another function in its
 * place. The Qt one converts the "description|patterns" filter to Qt's form. A chooser that
 * returns no value means cancelled, and FileName and FileTitle stay as they were.
 */
#include "foundation/files/CommonDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QString>
#include <cctype>
#include <vector>

#include "platform/core/RuntimeError.h"

namespace {

std::vector<std::string> splitAt(const std::string& text, char sep) {
    // Empty pieces are kept, so descriptions and patterns stay paired by position; an empty text
    // gives one empty piece.
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// "*.jpg" -> "*.[jJ][pP][gG]"; "*.*" -> "*" (every file, as on the original platform).
std::string caseBlindPattern(std::string pattern) {
    while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    if (pattern == "*.*") return "*";
    std::string out;
    for (char c : pattern) {
        auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are parts of UTF-8 characters and pass through unchanged, like
        // digits, "*" and "?".
        if (std::isalpha(u) && u < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(u));
            out += static_cast<char>(std::toupper(u));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// The kinds of file in the dialog's "Tipo" column in Italian: Qt's Italian texts leave them in English.
class ItalianFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        // The order matters: a root is also a folder, and QFileInfo follows links, so
        // "Collegamento" is left for links whose target is neither file nor folder, such as broken
        // ones.
        if (info.isRoot()) return QStringLiteral("Unit\u00E0");
        if (info.isFile()) return info.suffix().isEmpty() ? QStringLiteral("File") : QStringLiteral("File ") + info.suffix();
        if (info.isDir()) return QStringLiteral("Cartella");
        if (info.isSymLink()) return QStringLiteral("Collegamento");
        return QStringLiteral("Sconosciuto");
    }
};

std::optional<std::string> qtChooser(const CommonDialog::Request& r) {
    std::unique_ptr<QFileDialog> dialog = CommonDialog::QtDialog(r, QApplication::activeWindow());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    QString chosen = dialog->selectedFiles().constFirst();
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace

std::unique_ptr<QFileDialog> CommonDialog::QtDialog(const Request& r, QWidget* parent) {
    QString dir = QString::fromStdString(r.initDir);
    QString name = QString::fromStdString(r.fileName);
    // Qt preselects a file named in the start path. A name with a leading "/" is complete and
    // replaces the folder; "/data" and "a.txt" give "/data/a.txt".
    if (!name.isEmpty()) dir = dir.isEmpty() || name.startsWith('/') ? name : dir + "/" + name;
    auto dialog = std::make_unique<QFileDialog>(parent, QString::fromStdString(r.title), dir,
                                                QString::fromStdString(QtFilter(r.filter)));
    dialog->setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // One provider for every dialog: the dialog does not own it and its model may outlive it.
    static auto* types = new ItalianFileTypes;
    dialog->setIconProvider(types);
    return dialog;
}

namespace {

CommonDialog::Chooser& chooser() {
    static CommonDialog::Chooser c = qtChooser;
    return c;
}

}  // namespace

CommonDialog::Chooser CommonDialog::SetChooser(Chooser c) {
    Chooser previous = chooser();
    // An empty function brings the Qt dialog back; the previous chooser is returned so that a
    // caller can restore it.
    chooser() = c ? std::move(c) : Chooser(qtChooser);
    return previous;
}

std::string CommonDialog::QtFilter(const std::string& filter) {
    if (filter.empty()) return std::string();
    std::vector<std::string> parts = splitAt(filter, '|');
    std::string out;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        const std::string& description = parts[i];
        // A last part without a partner serves as both description and pattern.
        // "Foto|*.jpg;*.png|Tutti|*.*" becomes "Foto (*.[jJ][pP][gG] *.[pP][nN][gG]);;Tutti (*)".
        const std::string& patterns = i + 1 < parts.size() ? parts[i + 1] : parts[i];
        std::string qtPatterns;
        for (const std::string& p : splitAt(patterns, ';')) {
            std::string cb = caseBlindPattern(p);
            if (cb.empty()) continue;
            if (!qtPatterns.empty()) qtPatterns += ' ';
            qtPatterns += cb;
        }
        if (!out.empty()) out += ";;";
        out += description + " (" + qtPatterns + ")";
    }
    return out;
}

void CommonDialog::show(bool save) {
    Request r;
    r.save = save;
    r.title = DialogTitle;
    r.filter = Filter;
    r.initDir = InitDir;
    r.fileName = FileName;
    r.flags = Flags;
    std::optional<std::string> chosen = chooser()(r);
    if (!chosen) {
        // Cancel raises only when CancelError asks for it; otherwise the method just returns, and
        // the caller finds FileName unchanged.
        if (CancelError)
            throw core::RuntimeError(static_cast<core::ErrorCode>(CancelErrorNumber), "\xC3\x88 stato scelto Annulla.");
        return;
    }
    FileName = *chosen;
    std::size_t slash = FileName.find_last_of('/');
    FileTitle = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

void CommonDialog::ShowOpen() { show(false); }
void CommonDialog::ShowSave() { show(true); }
