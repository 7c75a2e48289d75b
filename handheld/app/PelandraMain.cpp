// Pelandra: the handheld inspection program.
#include <QApplication>

#include "handheld/app/CMainFrame.h"
#include "handheld/app/CPelandraApp.h"
#include "handheld/framework/DialogPlacement.h"
#include "platform/core/NumericLocale.h"
#include "platform/prompt/Prompter.h"
#include "platform/prompt/QtPrompter.h"
#include "platform/prompt/QtTranslations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    core::useCNumericLocale();
    prompt::loadItalianQtTexts();
    // The run ends when the main frame closes, not when the login dialog goes away.
    app.setQuitOnLastWindowClosed(false);
    // Boxes fit the handheld's screen and open over the program's window.
    prompt::QtPrompter prompter({.maxWidth = CMainFrame::kClientWidth, .owner = [] { return mfc::dialogOwner(); }});
    prompt::ScopedPrompter scoped(prompter);
    prompt::setProgramTitle("pelandra");
    int rc = 0;
    if (theApp.InitInstance(CPelandraApp::ProgramFolderFromEnvironment())) rc = app.exec();
    const int exitCode = theApp.ExitInstance();
    return rc ? rc : exitCode;
}
