// Pelandra: the handheld inspection program.
#include <QApplication>

#include "handheld/app/CPelandraApp.h"
#include "platform/core/NumericLocale.h"
#include "platform/prompt/Prompter.h"
#include "platform/prompt/QtPrompter.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    core::useCNumericLocale();
    // The run ends when the main frame closes, not when the login dialog goes away.
    app.setQuitOnLastWindowClosed(false);
    prompt::QtPrompter prompter;
    prompt::ScopedPrompter scoped(prompter);
    prompt::setProgramTitle("pelandra");
    int rc = 0;
    if (theApp.InitInstance(CPelandraApp::ProgramFolderFromEnvironment())) rc = app.exec();
    const int exitCode = theApp.ExitInstance();
    return rc ? rc : exitCode;
}
