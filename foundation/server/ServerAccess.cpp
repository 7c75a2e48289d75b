/*
 * Routes calls to the server layers through one replaceable set of functions. Each free function
 * looks up its member in Bound and forwards to it, or gives a fixed fallback when the member is
 * empty. Production builds the set that leads to the real layers, and Bind exchanges the whole set
 * and hands back the earlier one. The set is shared by the whole process, so a Bind affects every
 * later caller until the next one.
 */
#include "foundation/server/ServerAccess.h"

#include "foundation/files/LogFiles.h"
#include "foundation/files/mdbUtilFiles.h"
#include "foundation/server/QlxExt.h"
#include "foundation/server/Qlxicli.h"
#include "foundation/server/SidSde.h"
#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"

namespace ServerAccess {

// Builds a fresh set with every member filled. The lambdas capture nothing and look up their
// targets' state when called, so a set built early still sees later changes. They also adapt the
// shorter signatures of the seam to those of the layers.
Calls Production() {
    Calls c;
    c.Connect = [](std::uint8_t r) { Qlxicli::Connect(r); };
    c.Disconnect = [] { Qlxicli::Disconnect(); };
    c.AttachForm = [](const std::string& path, forms::Form* form) { Qlxicli::AttachForm(path, form); };
    c.AdjustSilentMode = [](std::int16_t step) { Qlxicli::AdjustSilentMode(step); };
    // The log files are set up on the file system shared with mdbUtil.
    c.InitLogFiles = [] { LogFiles::InitLogFiles(mdbUtil::SharedFileSystem()); };
    c.GetLastErrorText = [] { return SidSde::GetLastErrorText(); };
    // The seam carries only the request, the destination and the table; the remaining arguments go
    // out as fixed zeros and empty strings. The same holds for the handle-based call and for
    // AppendSde below.
    c.AppendSdeBlockAdd = [](const std::string& request, const std::string& destination, const std::string& table) {
        return SidSde::AppendSdeBlockAdd(0, request, destination, table, "", "", 0, 0, 0, 0, 0, 0, "");
    };
    c.AppendSdeBlockGo = [](std::int32_t handle, bool quiet) {
        // The layer takes the quiet flag as a number, hence 1 or 0 here and in the calls below.
        return SidSde::AppendSdeBlockGo(handle, 0, 0, 0, 0, 0, 0, 0, 0, quiet ? 1 : 0);
    };
    c.AppendSde = [](const std::string& request, const std::string& destination, const std::string& table,
                     const std::string& extra, bool quiet) {
        return SidSde::AppendSde(0, request, 0, 0, 0, 0, 0, 0, 0, 0, destination, table, extra, quiet ? 1 : 0);
    };
    c.SelectToTextFile = [](const std::string& user, const std::string& sql, std::int32_t columns,
                            const std::string& file, bool quiet) {
        return SidSde::SelectToTextFile(user, sql, columns, file, quiet ? 1 : 0);
    };
    c.SelectToMdbTable = [](const std::string& user, const std::string& sql, std::int32_t columns,
                            const std::string& database, const std::string& table, const std::string& extra,
                            bool quiet) {
        return SidSde::SelectToMdbTable(user, sql, columns, database, table, extra, quiet ? 1 : 0);
    };
    c.HttpDownloadFile = [](const std::string& url, const std::string& file, const std::string& user,
                            const std::string& password) {
        return static_cast<std::int32_t>(remote::HttpDownloadFile(url, file, user, password));
    };
    // Only the address is passed on; the other two parameters are sent empty, here and for the SQL
    // client.
    c.DrvSDESetHttpParams = [](const std::string& url) { remote::DrvSDESetHttpParams(url, "", ""); };
    c.B1_SetHTTPParams = [](const std::string& url) { remote::B1_SetHTTPParams(url, "", ""); };
    // Asked anew at each call, so a control registered or destroyed after the binding is taken
    // into account.
    c.MapControlHandle = [] { return static_cast<std::int32_t>(QlxExt::MapHandle()); };
    return c;
}

// The production set is built on the first use and kept for the run. The reference gives direct
// access, so a caller can also replace a single member in place.
Calls& Bound() {
    static Calls c = Production();
    return c;
}

// Replaces the set as a whole, without merging: members left empty in the new set use their
// fallbacks and do not reach the production calls. Passing the returned set to Bind again restores
// the earlier state.
Calls Bind(Calls calls) {
    Calls prev = std::move(Bound());
    Bound() = std::move(calls);
    return prev;
}

void Connect(std::uint8_t reconnect) {
    // Calling an empty std::function throws std::bad_function_call, so each wrapper tests its
    // member first. Those without a result simply do nothing when it is empty.
    if (Bound().Connect) Bound().Connect(reconnect);
}
void Disconnect() {
    if (Bound().Disconnect) Bound().Disconnect();
}
void AttachForm(const std::string& logPath, forms::Form* form) {
    if (Bound().AttachForm) Bound().AttachForm(logPath, form);
}
void AdjustSilentMode(std::int16_t step) {
    if (Bound().AdjustSilentMode) Bound().AdjustSilentMode(step);
}
void InitLogFiles() {
    if (Bound().InitLogFiles) Bound().InitLogFiles();
}
std::string GetLastErrorText() {
    // The fallback is a text for the person, saying in Italian that the server cannot be reached;
    // it goes with the kNotBound results below.
    return Bound().GetLastErrorText ? Bound().GetLastErrorText() : std::string("Server non raggiungibile");
}
std::int32_t AppendSdeBlockAdd(const std::string& request, const std::string& destination, const std::string& table) {
    // Success is 0 for the remote access calls, so the fallback must be non-zero: kNotBound is -1,
    // and callers that test for 0 see a failure.
    return Bound().AppendSdeBlockAdd ? Bound().AppendSdeBlockAdd(request, destination, table) : kNotBound;
}
std::int32_t AppendSdeBlockGo(std::int32_t handle, bool quiet) {
    return Bound().AppendSdeBlockGo ? Bound().AppendSdeBlockGo(handle, quiet) : kNotBound;
}
std::int32_t AppendSde(const std::string& request, const std::string& destination, const std::string& table,
                       const std::string& extra, bool quiet) {
    return Bound().AppendSde ? Bound().AppendSde(request, destination, table, extra, quiet) : kNotBound;
}
std::int32_t SelectToTextFile(const std::string& user, const std::string& sql, std::int32_t columns,
                              const std::string& file, bool quiet) {
    return Bound().SelectToTextFile ? Bound().SelectToTextFile(user, sql, columns, file, quiet) : kNotBound;
}
std::int32_t SelectToMdbTable(const std::string& user, const std::string& sql, std::int32_t columns,
                              const std::string& database, const std::string& table, const std::string& extra,
                              bool quiet) {
    return Bound().SelectToMdbTable ? Bound().SelectToMdbTable(user, sql, columns, database, table, extra, quiet)
                                    : kNotBound;
}
std::int32_t HttpDownloadFile(const std::string& url, const std::string& file, const std::string& user,
                              const std::string& password) {
    // Here the sense is reversed: non-zero means success, so the fallback is 0. Returning
    // kNotBound would pass for a finished download.
    return Bound().HttpDownloadFile ? Bound().HttpDownloadFile(url, file, user, password) : 0;
}
void DrvSDESetHttpParams(const std::string& url) {
    if (Bound().DrvSDESetHttpParams) Bound().DrvSDESetHttpParams(url);
}
void B1_SetHTTPParams(const std::string& url) {
    if (Bound().B1_SetHTTPParams) Bound().B1_SetHTTPParams(url);
}
// The fallback 0 equals what QlxExt::MapHandle gives when no control is set.
std::int32_t MapControlHandle() { return Bound().MapControlHandle ? Bound().MapControlHandle() : 0; }

}  // namespace ServerAccess
