/*
 * Passes server calls on to functions installed at run time, so that callers need not name the
 * layer that carries them out. Bind installs a whole set; each forwarder looks up its own entry at
 * the moment of the call and, when that entry is empty, does nothing or returns a fixed answer. A
 * call without a bound function therefore raises nothing, and only the result can show it.
 */
#include "foundation/ServerAccess.h"

namespace ServerAccess {

Calls& Bound() {
    // Built on first use, so a Bind made while other static objects are being created finds it
    // ready.
    static Calls c;
    return c;
}

Calls Bind(Calls calls) {
    // The earlier set goes back to the caller, who can restore it with another Bind; entries empty
    // in the new set are not filled from the old.
    Calls prev = std::move(Bound());
    Bound() = std::move(calls);
    return prev;
}

void Connect(std::uint8_t reconnect) {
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
    return Bound().GetLastErrorText ? Bound().GetLastErrorText() : std::string("Server non raggiungibile");
}
std::int32_t AppendSdeBlockAdd(const std::string& request, const std::string& destination, const std::string& table) {
    // kNotBound takes the place of the remote result, here and in the append and select calls
    // below.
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
    // Unbound, the answer is 0 and not kNotBound, the same as a bound function's own 0.
    return Bound().HttpDownloadFile ? Bound().HttpDownloadFile(url, file, user, password) : 0;
}
void DrvSDESetHttpParams(const std::string& url) {
    if (Bound().DrvSDESetHttpParams) Bound().DrvSDESetHttpParams(url);
}
void B1_SetHTTPParams(const std::string& url) {
    if (Bound().B1_SetHTTPParams) Bound().B1_SetHTTPParams(url);
}
std::int32_t MapControlHandle() { return Bound().MapControlHandle ? Bound().MapControlHandle() : 0; }

}  // namespace ServerAccess
