/*
 * Holds the process-wide state of the HTTP client: whether it is connected, how deep the silent
 * brackets are nested, and which log is attached. AttachForm opens or keeps the log that
 * WriteHttpLog writes to, and the other functions read or change the same State.
 */
#include "foundation/server/Qlxicli.h"

#include "foundation/files/LogFiles.h"
#include "platform/forms/Form.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"

namespace Qlxicli {

namespace {

struct State {
    std::int16_t silentCounter = 0;
    std::int32_t httpLogHandle = 0;
    std::uint8_t httpConnected = 0;
    bool silenceSql = true;
};

State& st() {
    static State s;
    return s;
}

}  // namespace

std::int16_t SilentCounter() { return st().silentCounter; }
std::int32_t HttpLogHandle() { return st().httpLogHandle; }
std::uint8_t HttpConnected() { return st().httpConnected; }

// Brackets may nest: steps +1, +1, -1 leave the counter at 1 and the libraries still silent; one
// more -1 brings it to 0 and switches them back.
void AdjustSilentMode(std::int16_t step) {
    State& s = st();
    s.silentCounter = static_cast<std::int16_t>(s.silentCounter + step);
    if (s.silentCounter > 0) {
        remote::QLXICLISilentMode(-1);
        if (s.silenceSql) remote::B1_SetSilentMode(1);
    } else {
        remote::QLXICLISilentMode(0);
        if (s.silenceSql) remote::B1_SetSilentMode(0);
    }
}

void SetBracketsSilenceSqlClient(bool on) { st().silenceSql = on; }

std::intptr_t WindowHandle(const forms::Form* form) {
    // The address of the form's window object serves as the number, so it holds only while that
    // window exists.
    return form ? reinterpret_cast<std::intptr_t>(&form->window()) : 0;
}

void AttachForm(const std::string& logPath, forms::Form* form) {
    State& s = st();
    if (form) remote::QLXICLISetParentWnd(WindowHandle(form));
    if (logPath.empty()) {
        s.httpLogHandle = 0;
        return;
    }
    // The log is the run's record of failures: a window that becomes active again keeps it. Only
    // a log closed or at another path starts anew, empty.
    if (const LogFiles::LogFileEntry* open = LogFiles::LogFile(s.httpLogHandle);
        open && open->openFlag == 1 && open->path == logPath)
        return;
    if (s.httpLogHandle > 0) CloseHttpLog();
    s.httpLogHandle = LogFiles::OpenLogFile(logPath, 1);
}

void CloseHttpLog() {
    // The handle number is kept after closing; AttachForm recognises the closed log by its
    // openFlag and then opens a new one.
    if (st().httpLogHandle > 0) LogFiles::CloseLogFile(st().httpLogHandle, 1);
}

void WriteHttpLog(const std::string& line) { LogFiles::WriteLogLine(st().httpLogHandle, line, 0, true); }

void Connect(std::uint8_t reconnect) {
    // Disconnect sets the flag to 0, without which the test below would skip the connect while one
    // is already up.
    if (reconnect == 1) Disconnect();
    if (st().httpConnected != 1) {
        st().httpConnected = 1;
        remote::QLXICLIConnect();
    }
}

void Disconnect() {
    st().httpConnected = 0;
    remote::QLXICLIDisconnect();
}

}  // namespace Qlxicli
