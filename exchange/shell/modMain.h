#pragma once
// The station's entry procedure and shell hooks: start-up (title, command line, splash, login),
// the main window after a successful login, and the end of the session.
#include <string>

namespace modMain {

// The program: refuses a second run on the same program folder, installs the station's
// variants, shows the splash and the login window and handles events to the end.
int Main(int argc, char** argv);
// The command line as the program keeps it: the arguments after the program joined by blanks.
std::string JoinCommandLine(int argc, char** argv);
// Installs the station's variants and shell hooks (also for tests).
void InstallStation();
// Unloads the splash when it is still loaded.
void UnloadSplash();
void EndSession();
void ShowMainForm();
void NotImplemented();
// How many times EndSession has run (tests).
int EndSessionCount();

}  // namespace modMain
