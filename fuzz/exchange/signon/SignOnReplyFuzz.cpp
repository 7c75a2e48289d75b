// Sign-on replies come from the network: reading any reply as the central server's pointer to a
// sign-on server and as that server's login reply must never crash; only a name that servers.dat
// holds opens a connection, and a session never carries a line end into the sign-off's header.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/signon/SsoClient.h"
#include "exchange/variants/UtilityVarieStation.h"
#include "foundation/files/IniFiles.h"
#include "foundation/files/ModFileSystem.h"
#include "foundation/files/mdbUtilFiles.h"
#include "fuzz/ScratchFolder.h"

namespace {

bool isConfiguredName(const std::string& name) {
    const std::string configured = "ssodemo";
    if (name.size() != configured.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != configured[i]) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path& dir = [] () -> const std::filesystem::path& {
        const auto& d = fuzzing::scratchFolder("sign-on-fuzz");
        fuzzing::writeFile(d / "servers.dat", "[SSO]\r\nSSODEMO=http://127.0.0.1:9/\r\n");
        IniFiles::InitIni(1024, "");
        mdbUtil::InitFileSystem();
        ornik_sso_setsettings((d / "servers.dat").string());
        return d;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string reply = (dir / "reply.txt").string();
    fuzzing::writeFile(reply, input);
    // The central server's reply, as the login reads it: its last line, the name in it.
    std::string last;
    ModFileSystem::ReadLastLine(reply, last);
    const std::string name = UtilityVarie::ExtractSsoServer(last);
    if (!name.empty() && last.find("<sso_server>" + name + "</sso_server>") == std::string::npos) std::abort();
    if (const std::int32_t h = ornik_sso_fillsrv(name, "", "", "", "")) {
        if (!isConfiguredName(name)) std::abort();
        ornik_sso_closesrv(h);
    }
    // The sign-on server's login reply.
    std::string ticket, session;
    if (sso::ReadLoginReply(input, ticket, session) &&
        (ticket.size() != 64 || session.find_first_of("\r\n") != std::string::npos))
        std::abort();
    return 0;
}
