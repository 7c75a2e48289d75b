/*
 * Installs Qt's Italian base translation on the running application, which becomes the
 * translator's parent and so keeps it alive.
 */
#include "platform/prompt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

namespace prompt {

bool loadItalianQtTexts() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    auto* translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_it"), folder) || !QCoreApplication::installTranslator(translator)) {
        std::fprintf(stderr, "Traduzioni italiane di Qt non trovate in %s\n", folder.toLocal8Bit().constData());
        // Deleted by hand, since its parent would otherwise hold the unused translator until the
        // application ends.
        delete translator;
        return false;
    }
    return true;
}

}  // namespace prompt
