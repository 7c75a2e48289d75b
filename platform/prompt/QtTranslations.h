#pragma once
// Qt's own texts in Italian: the standard buttons ("Sì", "No", "Chiudi") and the file dialogs
// ("Apri", "Salva", "Nome del file"). Call once, right after the QApplication exists:
//
//     QApplication app(argc, argv);
//     prompt::loadItalianQtTexts();
//
// The translations come from Qt's translations folder (Debian: qt6-translations-l10n).
namespace prompt {

// Installs Qt's Italian translator for the run; false, with a line on the standard error stream,
// when the translation files are missing (Qt's English texts then stay).
bool loadItalianQtTexts();

}  // namespace prompt
