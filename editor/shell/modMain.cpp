/*
 * Decides at launch whether this process becomes the running instance or only passes its launch
 * text on, and paints the status strip's states. Main installs the shell hooks and calls Start,
 * which either opens the splash and login forms or goes through HandOver; both routes share
 * CommandLineRule. The event loop runs only when Start answers true. ShowBusy, Busy and ShowReady
 * share one counter, so nested work keeps the strip busy until the outermost bracket closes.
 */
#include "editor/shell/modMain.h"

#include <QApplication>
#include <memory>
#include <system_error>

#include "editor/shell/frmMain.h"
#include "foundation/clsKebocli.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/forms/frmLogin.h"
#include "foundation/forms/frmSplash.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/shell/MsgHook.h"
#include "foundation/shell/ShellHooks.h"
#include "foundation/shell/clsCtrlForms.h"
#include "platform/core/NumericLocale.h"
#include "platform/forms/Application.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Geometry.h"
#include "platform/forms/Screen.h"
#include "platform/prompt/Prompter.h"
#include "platform/prompt/QtPrompter.h"
#include "platform/prompt/QtTranslations.h"

namespace fs = std::filesystem;

namespace modMain {
namespace {

// Number of open busy brackets. ShowBusy stops it from falling below zero and ShowReady resets it.
std::int32_t busyCounter = 0;
std::vector<std::string>* busyTrace = nullptr;

// The modMain:: qualifiers are needed: without them each override would call itself.
struct VestrumShell : ShellHooks {
    void ShowMainForm() override { modMain::ShowMainForm(); }
    void EndSession() override { modMain::EndSession(); }
    std::string NotImplemented(std::string& c, std::int32_t& f, std::string a, std::string s) override {
        return modMain::NotImplemented(c, f, std::move(a), std::move(s));
    }
};

// The function-local static lives to the end of the process, so the pointer handed to InstallShell
// stays valid.
VestrumShell& shell() {
    static VestrumShell s;
    return s;
}

}  // namespace

// Arguments are joined without restoring their quotes: the two arguments "a b.txt" and "c" become
// "a b.txt c".
std::string LaunchText(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
    return line;
}

CommandLine CommandLineRule(const std::string& launchText, const fs::path& copyFolder) {
    CommandLine line{launchText};
    std::string& text = line.text;
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    std::error_code ec;
    // A text that names no regular file is returned with its quotes already dropped. The
    // error_code overload keeps a malformed or unreachable path from throwing.
    if (text.empty() || !fs::is_regular_file(text, ec)) return line;
    const std::string name = mdbUtil::GetFileName(text);
    // Joined to copyFolder, "." or ".." would name a directory and not a file inside it.
    if (name.empty() || name == "." || name == "..") return line;
    const fs::path copy = copyFolder / name;
    // A file that already is its own copy skips the copying, so it ends with isFile true and
    // copied false, and neither caller deletes it.
    if (copy.string() != text) {
        fs::copy_file(text, copy, fs::copy_options::overwrite_existing, ec);
        // A copy that cannot be made leaves the text as it was.
        if (ec) return line;
        // The copy would otherwise take over the source's mode; replace leaves it readable and
        // writable by its owner alone.
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        line.copied = true;
    }
    line.isFile = true;
    text = copy.string();
    return line;
}

std::string KeepCommandLine(const std::string& launchText, const fs::path& copyFolder) {
    CommandLineIsFile = 0;
    if (launchText.empty()) return "";
    const CommandLine line = CommandLineRule(launchText, copyFolder);
    CommandLineText = line.text;
    return line.copied ? line.text : "";
}

std::string HandOver(const std::string& launchText, const fs::path& copyFolder) {
    const CommandLine line = CommandLineRule(launchText, copyFolder);
    MsgHook::FindRunningInstance();
    // Without a window to send to, nothing is sent, but the copy is still removed and the text
    // returned.
    if (MsgHook::FoundInstanceWindow() != 0)
        MsgHook::SendCopyData(MsgHook::FoundInstanceWindow(), line.text, MsgHook::CommandLineKind);
    // The send returns once the running instance has looked at the path. The copy made here may
    // hold a password and goes now; a file that already was its own copy is the person's and stays.
    std::error_code ec;
    if (line.copied) fs::remove(line.text, ec);
    return line.text;
}

void InstallVestrum() { InstallShell(&shell()); }

bool Start(const std::string& launchText, bool& firstInstance) {
    firstInstance = MsgHook::IsFirstInstance(MsgHook::MutexName);
    if (firstInstance) {
        // The context comes first because the lines below use AppContext() and TempFolder.
        if (!StartAppContext()) return false;
        AppContext().ClearTransito();
        CommandLineIsFile = 0;
        const std::string cmdline = TempFolder + "/cmdline";
        mdbUtil::PrepareWorkFolder(cmdline, 0);
        const std::string copy = KeepCommandLine(launchText, cmdline);
        // Nobody reads the copy (the login and the parcel take fields only): it goes with the run.
        if (!copy.empty())
            forms::app().addEndHook([copy] {
                std::error_code ec;
                fs::remove(copy, ec);
            });
        auto* splash = new frmSplash();  // the run's windows live to its end
        splash->load();
        splash->show();
        auto* login = new frmLogin();
        login->load();
        login->show();
        return true;
    }
    // This branch starts no context object, so it prepares the file system and TempFolder itself.
    mdbUtil::InitFileSystem();
    TempFolder = ProgramFolder() + "/tmp";
    const fs::path cmdline = fs::path(TempFolder) / "cmdline";
    std::error_code ec;
    // create_directories answers true only when it made the folder, so an existing one keeps its
    // permissions.
    if (fs::create_directories(cmdline, ec))
        fs::permissions(cmdline, fs::perms::owner_all, fs::perm_options::replace, ec);
    CommandLineText = HandOver(launchText, cmdline);
    return false;
}

void EndRun() {
    EndFormRegistry();
    EndAppContext();
}

void ShowMainForm() { MainForm().show(); }

void EndSession() {
    if (FormRegistry().IsFormActive("frmSplash") != 0)
        for (forms::Form* f : std::vector<forms::Form*>(forms::app().loadedForms()))
            if (f->name() == "frmSplash") f->unload();
    Qlxicli::Disconnect();
}

std::string NotImplemented(std::string&, std::int32_t&, std::string, std::string) {
    prompt::MsgBox("Funzione non implementata!", prompt::Information);
    return "";
}

namespace {

void paintBusy(const std::string& text) {
    frmStatus& status = MainForm().Status;
    // With the strip not loaded only the mouse pointer shows the busy state.
    if (status.loaded()) {
        status.lblStato(1).setCaption(text);
        status.lblStato(0).setCaption("Attesa");
        status.Shape1.setFillColor(forms::vbRGB(255, 0, 0));
    }
    forms::Screen::setMousePointer(forms::vbHourglass);
    if (status.loaded()) status.Refresh();
}

}  // namespace

// Example: "A" makes the counter 1, "B" makes it 2, "" brings it back to 1 and blanks the text
// while "Attesa" stays, and a second "" reaches 0 and shows ready. A surplus "" is held at 0.
void ShowBusy(const std::string& text) {
    if (busyTrace) busyTrace->push_back(text);
    if (!text.empty()) {
        ++busyCounter;
    } else if (--busyCounter < 0) {
        busyCounter = 0;
    }
    if (busyCounter <= 0) {
        ShowReady();
        return;
    }
    paintBusy(text);
}

Busy::~Busy() {
    if (!open_) return;
    try {
        ShowBusy("");
    } catch (...) {
        // the strip is gone with the main window; nothing is left to end
    }
}

void Busy::show(const std::string& text) {
    if (!open_) {
        if (text.empty()) return;
        ShowBusy(text);
        open_ = true;
        return;
    }
    // An open bracket repaints without going through ShowBusy, so the counter still matches one
    // close in the destructor. An empty text here only blanks the caption; it doesn't close the
    // bracket.
    if (busyTrace) busyTrace->push_back(text);
    paintBusy(text);
}

void ShowReady() {
    // Drops all open brackets at once; their later closes are caught by the clamp in ShowBusy.
    busyCounter = 0;
    frmStatus& status = MainForm().Status;
    if (status.loaded()) {
        status.lblStato(1).setCaption("");
        status.lblStato(0).setCaption("Pronto");
        status.Shape1.setFillColor(forms::vbRGB(0, 255, 0));
    }
    forms::Screen::setMousePointer(forms::vbDefault);
}

std::int32_t BusyCount() { return busyCounter; }
void SetBusyTrace(std::vector<std::string>* trace) { busyTrace = trace; }

int Main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Must follow the QApplication constructor, which on Unix adopts the user's locale and could
    // bring back a decimal comma.
    core::useCNumericLocale();
    prompt::loadItalianQtTexts();
    // A handler that fails leaves its line in the HTTP log, the program's record of failures.
    forms::setFailureLog([](const std::string& line) { Qlxicli::WriteHttpLog(line); });
    QApplication::setApplicationDisplayName("Vestrum");
    QApplication::setApplicationName("Vestrum");
    prompt::QtPrompter prompter;
    prompt::ScopedPrompter usePrompter(prompter);
    InstallVestrum();
    bool first = false;
    // A second start has done its job and exits with 0; a first instance whose context failed
    // exits with 1.
    if (!Start(LaunchText(argc, argv), first)) return first ? 1 : 0;
    forms::app().addEndHook(EndRun);
    forms::app().run();
    // EndRun is also registered as an end hook, so whatever is added to it must bear being called
    // twice.
    EndRun();
    return 0;
}

}  // namespace modMain
