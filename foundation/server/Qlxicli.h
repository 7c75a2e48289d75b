#pragma once
// The program's single connection to the HTTP client, the owner window of its dialogs, the
// silent brackets shared by the client libraries, and the HTTP log (the failed remote requests
// and the program's failures of the run).
#include <cstdint>
#include <string>

namespace forms {
class Form;
}

namespace Qlxicli {

// Nesting depth of the silent brackets; above 0 the client libraries are silent.
std::int16_t SilentCounter();
// Handle of the open HTTP log in the log-file table; 0 when none is attached.
std::int32_t HttpLogHandle();
// 1 after Connect has called the client's connect, 0 after Disconnect.
std::uint8_t HttpConnected();

// Adds `step` (+1 opens a bracket, -1 closes it) and switches both libraries silent while the
// counter is above 0, back otherwise; the switch is sent on every call. Not clamped below 0.
void AdjustSilentMode(std::int16_t step);
// Whether the brackets also switch the remote SQL client (on by default).
void SetBracketsSilenceSqlClient(bool on);

// Makes the form (when given) the owner of the HTTP client's dialogs and attaches the HTTP log at
// `logPath`: a log open at that path stays as it is, lines and handle; otherwise the open one is
// closed and the log starts empty at `logPath`. An empty path only forgets the handle.
void AttachForm(const std::string& logPath, forms::Form* form);
// Closes the attached log, deleting the file when no line was written to it.
void CloseHttpLog();
// One counted line in the HTTP log; nothing while no log is attached.
void WriteHttpLog(const std::string& line);

// Connects the HTTP client once per run; reconnect 1 disconnects first.
void Connect(std::uint8_t reconnect);
void Disconnect();

// The opaque window handle the HTTP client takes for a form (0 for none).
std::intptr_t WindowHandle(const forms::Form* form);

}  // namespace Qlxicli
