#pragma once
// The calls the start-up, the login and the local tables make to the HTTP client wrapper, the
// remote access layer and the client libraries, gathered behind one seam. The program binds them
// to those layers; tests bind fakes. A call that nothing is bound to fails as a request that
// could not reach the server.
#include <cstdint>
#include <functional>
#include <string>

namespace forms {
class Form;
}

namespace ServerAccess {

struct Calls {
    // HTTP client wrapper and its log.
    std::function<void(std::uint8_t reconnect)> Connect;
    std::function<void()> Disconnect;
    std::function<void(const std::string& logPath, forms::Form* form)> AttachForm;
    std::function<void(std::int16_t step)> AdjustSilentMode;
    std::function<void()> InitLogFiles;
    // Remote access layer: result codes 0 for success.
    std::function<std::string()> GetLastErrorText;
    std::function<std::int32_t(const std::string& request, const std::string& destination, const std::string& table)>
        AppendSdeBlockAdd;
    std::function<std::int32_t(std::int32_t handle, bool quiet)> AppendSdeBlockGo;
    std::function<std::int32_t(const std::string& request, const std::string& destination, const std::string& table,
                               const std::string& extra, bool quiet)>
        AppendSde;
    std::function<std::int32_t(const std::string& user, const std::string& sql, std::int32_t columns,
                               const std::string& file, bool quiet)>
        SelectToTextFile;
    std::function<std::int32_t(const std::string& user, const std::string& sql, std::int32_t columns,
                               const std::string& database, const std::string& table, const std::string& extra,
                               bool quiet)>
        SelectToMdbTable;
    // Client libraries the login calls directly: non-zero for success.
    std::function<std::int32_t(const std::string& url, const std::string& file, const std::string& user,
                               const std::string& password)>
        HttpDownloadFile;
    std::function<void(const std::string& url)> DrvSDESetHttpParams;
    std::function<void(const std::string& url)> B1_SetHTTPParams;
    // The map control's handle for block reads.
    std::function<std::int32_t()> MapControlHandle;
};

// The calls of the program: the HTTP client wrapper (Qlxicli, LogFiles), the remote access layer
// (SidSde), the client libraries and the map control (QlxExt).
Calls Production();

// The bound calls, the production ones at first (unbound members fail as described above).
Calls& Bound();
// Replaces the bound calls and returns the previous ones.
Calls Bind(Calls calls);

// The calls, each safe to make whether bound or not.
void Connect(std::uint8_t reconnect);
void Disconnect();
void AttachForm(const std::string& logPath, forms::Form* form);
void AdjustSilentMode(std::int16_t step);
void InitLogFiles();
std::string GetLastErrorText();
std::int32_t AppendSdeBlockAdd(const std::string& request, const std::string& destination, const std::string& table);
std::int32_t AppendSdeBlockGo(std::int32_t handle, bool quiet);
std::int32_t AppendSde(const std::string& request, const std::string& destination, const std::string& table,
                       const std::string& extra, bool quiet);
std::int32_t SelectToTextFile(const std::string& user, const std::string& sql, std::int32_t columns,
                              const std::string& file, bool quiet);
std::int32_t SelectToMdbTable(const std::string& user, const std::string& sql, std::int32_t columns,
                              const std::string& database, const std::string& table, const std::string& extra,
                              bool quiet);
std::int32_t HttpDownloadFile(const std::string& url, const std::string& file, const std::string& user,
                              const std::string& password);
void DrvSDESetHttpParams(const std::string& url);
void B1_SetHTTPParams(const std::string& url);
std::int32_t MapControlHandle();

// The result of a remote call that nothing is bound to.
inline constexpr std::int32_t kNotBound = -1;

}  // namespace ServerAccess
