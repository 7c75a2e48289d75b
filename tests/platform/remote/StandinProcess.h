#pragma once
// Starts the built stand-in server on a free loopback port with a fresh database in a
// temporary folder, and stops it at the end.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace testing_support {

class StandinProcess {
public:
    // `options`: more command-line options of the stand-in (its bounds).
    explicit StandinProcess(bool demo = true, bool testMode = true, const std::vector<std::string>& options = {});
    ~StandinProcess();
    StandinProcess(const StandinProcess&) = delete;
    StandinProcess& operator=(const StandinProcess&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>/"
    std::string base() const;
    const std::filesystem::path& dir() const { return temp_.path(); }
    std::filesystem::path filesDir() const { return temp_.path() / "files"; }
    // The uploaded photos, in a folder per user ("DEMO").
    std::filesystem::path uploadsDir() const { return temp_.path() / "uploads"; }
    std::filesystem::path dbPath() const { return temp_.path() / "server.db"; }

    // Test-mode control requests.
    // With `function`, the fault waits for a request of that function ("execute", "select").
    void fault(const std::string& kind, const std::string& value = "", const std::string& function = "");
    void setPassword(const std::string& user, const std::string& password);
    // Ends every open session, as a lunch-long pause under a short idle limit does.
    void endSessions();
    std::string requestLog();
    // The request log with the SQL as the clients sent it (literals not masked).
    std::string sentLog();
    pid_t pid() const { return pid_; }
    void resetLog();

    // Stops the server (the destructor also does).
    void stop();
    // Whether the server process has ended (a "kill" fault ends it).
    bool exited();
    // Starts it again on the same port, database and folders, as they were left.
    void restart();

private:
    void start(int port);

    std::string control(const std::string& method, const std::string& path, const std::string& form);

    TempDir temp_;
    std::vector<std::string> args_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testing_support
