// loadfoto: the photo uploader the station starts after a return, placed beside colvara in the
// program folder.
//     loadfoto "<server location>Þ<user>Þ"      (the password as one line on standard input)
// Signs on as the station's login does: the credentials at the central server, and for a user the
// server sends to a sign-on server (named in servers.dat [SSO] of this program's folder) that
// server's ticket; then sends each photo and photo info file of tmp/fotoc/upload/ under this
// program's folder to the server's photo upload request (docs/protocol.md), in name order, and
// deletes it once the server has answered that it is stored. A file that fails stays for the next
// run. One run at a time per program folder. Leaves its result in tmp/fotoc/loadfoto.esito
// (UploadCommandLine.h). Exit 0 when every file was sent, 1 when some stayed, 2 for a bad command
// line; one line per failure on stderr.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "exchange/signon/SignOnSession.h"
#include "exchange/tools/UploadCommandLine.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace {

fs::path programFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path(".") : self.parent_path();
}

std::string lastError() {
    std::string text = remote::LastErrorText();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "loadfoto: uso: loadfoto \"SERVER%sUTENTE%s\"\n", uploadcmd::kSeparator,
                     uploadcmd::kSeparator);
        return 2;
    }
    std::string server, user;
    if (!uploadcmd::ReadArgument(argv[1], server, user)) {
        std::fprintf(stderr, "loadfoto: server o utente mancante\n");
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();

    const fs::path home = programFolder();
    const fs::path folder = uploadcmd::UploadFolder(home);
    // One run at a time: a second one waits, then sends what the first left.
    const int lock = ::open((folder.parent_path() / ".loadfoto.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock >= 0) ::flock(lock, LOCK_EX);

    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && uploadcmd::Sendable(it->path().filename().string()))
            names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());

    uploadcmd::Result result;
    SignOnSession session(server, (home / "servers.dat").string());
    std::string why;
    bool refused = false;
    const bool open = names.empty() || session.Open(user, password, why, refused);
    // A session the server ends meanwhile is opened again, until that fails once.
    bool renewable = true;
    remote::SetSessionRenewal([&] { return renewable && (renewable = session.Open(user, password, why, refused)); });
    for (const std::string& name : names) {
        if (!open) {
            ++result.failed;
            continue;
        }
        const std::string url = server + "qlxJsFOT?function=upload&filename=" + name;
        std::string reply;
        const int ok = remote::HttpUploadFile(url, (folder / name).string(), "", "", reply);
        if (!ok || reply.rfind("OK", 0) != 0) {
            const std::string cause = ok ? "risposta inattesa" : lastError();
            if (result.reason.empty()) result.reason = name + ": " + cause;
            ++result.failed;
            std::fprintf(stderr, "loadfoto: %s non inviato: %s\n", name.c_str(), cause.c_str());
            continue;
        }
        fs::remove(folder / name, ec);
        ++result.sent;
    }
    remote::SetSessionRenewal(nullptr);
    if (!open) {
        result.reason = why;
        std::fprintf(stderr, "loadfoto: nessun file inviato: %s\n", why.c_str());
    }
    uploadcmd::WriteResult(uploadcmd::ResultFile(home), result);
    if (lock >= 0) ::close(lock);
    return result.failed == 0 ? 0 : 1;
}
