/*
 * Starts the program, plugs the station's parts into the shared shell and takes the session down
 * again. Main sets up Qt and the prompter, claims the program folder, shows the splash, starts the
 * application context and then the login window, and hands control to the event loop. The main
 * window opens through the installed shell's ShowMainForm hook. EndSession is reached from the
 * shell's hook or from the main window's unload.
 */
#include "exchange/shell/modMain.h"

#include <QApplication>
#include <QIcon>
#include <filesystem>
#include <functional>
#include <memory>

#include "exchange/shell/frmLoginStation.h"
#include "exchange/shell/frmMain.h"
#include "exchange/variants/StationVariants.h"
#include "exchange/variants/ornik_sso.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/forms/frmSplash.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/shell/ShellHooks.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/core/NumericLocale.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dispatch.h"
#include "platform/instance/Instance.h"
#include "platform/prompt/Prompter.h"
#include "platform/prompt/QtPrompter.h"
#include "platform/prompt/QtTranslations.h"

namespace modMain {
namespace {

int endSessions = 0;

struct StationShell : ShellHooks {
    // The modMain:: prefix is needed here and below: a bare name would find the member itself and
    // recurse without end.
    void ShowMainForm() override { modMain::ShowMainForm(); }
    void EndSession() override { modMain::EndSession(); }
    std::string NotImplemented(std::string&, std::int32_t&, std::string, std::string) override {
        modMain::NotImplemented();
        return "";
    }
};

StationShell& shell() {
    static StationShell s;
    return s;
}

}  // namespace

std::string JoinCommandLine(int argc, char** argv) {
    std::string line;
    // Arguments are joined without quoting, so the two arguments "a b" and "c" give the same line
    // as three: a b c.
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    return line;
}

void InstallStation() {
    StationVariants::Install();
    StationLogin::Install();
    InstallShell(&shell());
}

void UnloadSplash() {
    if (FormRegistry().IsFormActive("frmSplash") == 0) return;
    // Walks a copy of the list, so an unload that alters loadedForms cannot upset the loop.
    for (forms::Form* f : std::vector<forms::Form*>(forms::app().loadedForms()))
        if (f->name() == "frmSplash") f->unload();
}

void EndSession() {
    ++endSessions;
    UnloadSplash();
    Qlxicli::Disconnect();
    ornik_sso::CloseSession();
    StationLogin::CloseSignIn();
}

void ShowMainForm() { MainForm().show(); }

void NotImplemented() { prompt::MsgBox("Funzione non implementata!", prompt::Information); }

int EndSessionCount() { return endSessions; }

int Main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Comes after QApplication, whose constructor on Unix takes over the user's locale, where the
    // decimal sign may be a comma.
    core::useCNumericLocale();
    prompt::loadItalianQtTexts();
    // A handler that fails leaves its line in the HTTP log, the program's record of failures.
    forms::setFailureLog([](const std::string& line) { Qlxicli::WriteHttpLog(line); });
    QApplication::setApplicationDisplayName("Colvara");
    QApplication::setApplicationName("Colvara");
    prompt::QtPrompter prompter;
    prompt::ScopedPrompter usePrompter(prompter);
    InstallStation();

    // Two runs on one program folder would empty each other's working folders.
    const std::string folder = ProgramFolder();
    bool heldElsewhere = false;
    // The canonical path gives two spellings of one folder, such as a link and its target, the
    // same lock name. This variable holds the lock until Main returns.
    auto lock = instance::InstanceLock::acquire(
        "colvara-" + std::to_string(std::hash<std::string>{}(std::filesystem::weakly_canonical(folder).string())),
        heldElsewhere);
    // Only a lock held elsewhere stops the start; when acquire fails otherwise, the run goes on
    // without one.
    if (!lock && heldElsewhere) {
        prompt::MsgBox("Colvara \xC3\xA8 gi\xC3\xA0 in uso sulla cartella " + folder +
                           ".\rChiudere l'altra sessione prima di avviarne una nuova.",
                       prompt::Exclamation);
        return 1;
    }

    CommandLineText = JoinCommandLine(argc, argv);
    CommandLineIsFile = 0;
    auto splash = std::make_unique<frmSplash>();
    splash->load();
    splash->ShowPainted();
    if (!StartAppContext()) return 1;
    auto login = std::make_unique<frmLogin>();
    login->load();
    login->show();
    forms::app().addEndHook([] { EndAppContext(); });
    forms::app().run();
    EndAppContext();
    return 0;
}

}  // namespace modMain
