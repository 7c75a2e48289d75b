#pragma once
// Vestrum's entry procedure and shell hooks. The first start keeps its command line, shows the
// splash and the login window and lives as long as one of its forms is loaded; a second start
// hands its command line over to the running main window and ends. The status strip's busy and
// ready states are set here too.
//
//     modMain::Busy busy("Caricamento...");  // opens a bracket: "Attesa", red lamp, hourglass
//     ...                                     // it closes when `busy` goes, by an exception too;
//                                             // the last one closed shows "Pronto"
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace modMain {

int Main(int argc, char** argv);

// The launch text: the arguments after the program joined by blanks.
std::string LaunchText(int argc, char** argv);
// The command-line rule: one leading and one trailing double quote dropped; a text that names an
// existing regular file becomes the path of its copy in `copyFolder` (copied unless it already is
// that copy: `copied` tells). The copy keeps the file's last path component as its name.
struct CommandLine {
    std::string text;
    bool isFile = false;  // the text is the path of a copy in the copy folder
    bool copied = false;  // that copy was made now (it is ours to delete)
};
CommandLine CommandLineRule(const std::string& launchText, const std::filesystem::path& copyFolder);
// The first instance's command line: the rule with `copyFolder` when the launch text is not
// empty. `CommandLineIsFile` stays 0 whatever it finds, so a command-line file logs nobody in and
// gives no parcel. Answers the path of the copy made, or "".
std::string KeepCommandLine(const std::string& launchText, const std::filesystem::path& copyFolder);
// A second start's hand-over: the rule with `copyFolder`, the text sent to the running main
// window, then the copy made for it deleted. Answers the text sent.
std::string HandOver(const std::string& launchText, const std::filesystem::path& copyFolder);
// The start of a run after the application exists. First instance: context object, command line,
// splash and login; true (false when the context object cannot start). Second instance: hands the
// command line over and answers false.
bool Start(const std::string& launchText, bool& firstInstance);
// The end of a run, once its last window has unloaded and while its boxes can still show: the
// form registry ends ("Form attivi!" for each form still registered), then the context object.
void EndRun();

// Installs Vestrum's shell hooks (also for tests).
void InstallVestrum();
void ShowMainForm();
void EndSession();
std::string NotImplemented(std::string& codNazionale, std::int32_t& foglio, std::string allegato,
                           std::string sviluppo);

// A busy bracket by hand: a text opens one, "" closes one. Code that can fail uses Busy.
void ShowBusy(const std::string& text);
void ShowReady();

// One busy bracket that closes on every way out of its scope. Made empty, it opens at its first
// show(); a later show() changes only the text. A show("") of a bracket not open does nothing.
class Busy {
public:
    Busy() = default;
    explicit Busy(const std::string& text) { show(text); }
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    void show(const std::string& text);

private:
    bool open_ = false;
};

// The busy counter (tests).
std::int32_t BusyCount();
// Every text ShowBusy is given is appended to `trace` while it is set (tests).
void SetBusyTrace(std::vector<std::string>* trace);

}  // namespace modMain
