#pragma once
// Starting outside programs: a program path and an argument vector, never through a shell.
// Run waits for the program's end and gives its exit status; Start does not wait. OpenDocument
// hands a document or folder to the desktop's "open" (xdg-open); OpenDocumentChecked also tells
// whether that open failed.
//
//     int status = process::Run("/opt/x/copy", {"/q", "a.txt"});   // -1: not started
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace process {

// Waits without limit. The exit status (0-255), 128 + the signal for a program killed by one,
// -1 when the program could not be started. The child gets no descriptor of ours beyond 0-2.
int Run(const std::string& program, const std::vector<std::string>& arguments);

// Starts the program and returns at once; false when it could not be started. The child is
// reaped when it ends.
bool Start(const std::string& program, const std::vector<std::string>& arguments);
// The same, with `input` written to the program's standard input through a pipe that is then
// closed (a secret reaches the program without its command line or a file).
bool StartWithInput(const std::string& program, const std::vector<std::string>& arguments, const std::string& input);

// RunWithInput's result when the wait ended before the program did.
inline constexpr int kStillRunning = -2;
// Starts the program as StartWithInput does and waits for its end, calling `keepWaiting` about
// every 50 ms meanwhile; the wait returns as soon as the program ends. Once `keepWaiting` answers
// false the wait ends and the program runs on (reaped when it ends). The exit status as Run gives it, -1 when the program could not be started,
// kStillRunning when the wait ended first.
int RunWithInput(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                 const std::function<bool()>& keepWaiting);

// The desktop's "open" of a document or a folder (xdg-open with the path as its one argument, not
// waited for); false when the opener could not be started.
bool OpenDocument(const std::string& path);
// Replaces what OpenDocument and OpenDocumentChecked do (tests record the calls and give the
// result); an empty function puts xdg-open back.
void SetDocumentOpener(std::function<bool(const std::string&)> opener);

// The desktop's "open" that tells whether it failed: the opener (xdg-open) is waited for up to
// `bound`, `whileWaiting` called about every 50 ms meanwhile. False when it could not be started
// or ended within the bound with a status other than 0 (nothing on the desktop opens the
// document); true when it ended with 0 or still runs then (the viewer it started in front shows
// the document; it is reaped when it ends). With `mimeType`, false at once, the opener not
// started, when no program of the desktop could open the type (SomeProgramOpens).
bool OpenDocumentChecked(const std::string& path, std::chrono::milliseconds bound,
                         const std::function<void()>& whileWaiting = {}, const std::string& mimeType = {});
// The same with `opener` as the opening program, given the path as its one argument.
bool OpenChecked(const std::string& opener, const std::string& path, std::chrono::milliseconds bound,
                 const std::function<void()>& whileWaiting = {});

}  // namespace process
