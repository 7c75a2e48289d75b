// loadfoto: the photo uploader the station starts after a return, placed beside colvara in the
// program folder.
//     loadfoto "<server location>Þ<user>Þ"      (the password as one line on standard input)
// Sends each photo and photo info file of tmp/fotoc/upload/ under this program's folder to the server's photo upload
// request (docs/protocol.md), in name order, and deletes it once the server has answered that it
// is stored. A file that fails stays for the next run. Exit 0 when every file was sent, 1 when
// some stayed, 2 for a bad command line; one line per failure on stderr.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "exchange/tools/UploadCommandLine.h"
#include "platform/remote/HttpClient.h"

namespace fs = std::filesystem;

namespace {

std::string programFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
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

    const fs::path folder = fs::path(programFolder()) / "tmp" / "fotoc" / "upload";
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());

    int failed = 0;
    for (const std::string& name : names) {
        if (!uploadcmd::Sendable(name)) continue;
        const std::string url = server + "qlxJsFOT?function=upload&filename=" + name;
        const std::string file = (folder / name).string();
        std::string reply;
        // Credentials until the server has opened a session; again once when the session has ended.
        int ok = remote::HttpClientHasSession() ? remote::HttpUploadFile(url, file, "", "", reply)
                                                : remote::HttpUploadFile(url, file, user, password, reply);
        if (!ok && remote::LastErrorText().find(" 401") != std::string::npos)
            ok = remote::HttpUploadFile(url, file, user, password, reply);
        if (!ok || reply.rfind("OK", 0) != 0) {
            ++failed;
            std::fprintf(stderr, "loadfoto: %s non inviato: %s\n", name.c_str(), ok ? "risposta inattesa" : lastError().c_str());
            continue;
        }
        fs::remove(folder / name, ec);
    }
    return failed == 0 ? 0 : 1;
}
