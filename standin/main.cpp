// The stand-in central server: standin --db FILE [--port N] [--demo] [--test-mode] [--files DIR]
//                                   [--uploads DIR] [--statement-seconds S] [--session-idle-seconds S]
//                                   standin --db FILE --set-password USER   (password on stdin)
// Every file and folder it makes is its owner's only (umask 077).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/core/NumberText.h"
#include "standin/Database.h"
#include "standin/Server.h"

namespace {

// Returns 2, so that a wrong command line can be told from a failed password change, which exits
// with 1.
int usage() {
    std::fprintf(stderr,
                 "usage: standin --db FILE [--port N] [--demo] [--test-mode] [--files DIR] [--uploads DIR]\n"
                 "               [--statement-seconds S] [--session-idle-seconds S]\n"
                 "       standin --db FILE --set-password USER   (reads the password from standard input)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    ::umask(077);
    standin::Options o;
    std::string setPasswordUser;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the option's value and moves `i` past it. When none is left
        // it returns false, no branch matches, and the loop ends in usage().
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--db" && value(o.db)) continue;
        if (a == "--files" && value(o.files)) continue;
        if (a == "--uploads" && value(o.uploads)) continue;
        if (a == "--set-password" && value(setPasswordUser)) continue;
        if (a == "--port" && value(v)) {
            try {
                o.port = std::stoi(v);
            } catch (...) {
                return usage();
            }
            if (o.port < 0 || o.port > 65535) return usage();
            continue;
        }
        if (a == "--statement-seconds" && value(v)) {
            auto s = core::parseNumberStrict(v);
            // Fractions such as 0.5 are accepted. Written as a negated range, the test also
            // refuses a NaN.
            if (!s || !(*s > 0 && *s <= 3600)) return usage();
            o.statementSeconds = *s;
            continue;
        }
        if (a == "--session-idle-seconds" && value(v)) {
            auto s = core::parseNumberStrict(v);
            // The range is tested before the cast, so the value fits an int. A fraction is
            // refused: 1.5 casts to 1, which differs.
            if (!s || !(*s >= 1 && *s <= 86400) || *s != static_cast<int>(*s)) return usage();
            o.sessionIdleSeconds = static_cast<int>(*s);
            continue;
        }
        if (a == "--demo") {
            o.demo = true;
            continue;
        }
        if (a == "--test-mode") {
            o.testMode = true;
            continue;
        }
        return usage();
    }
    if (o.db.empty()) return usage();
    // Defaults wait until all options are read, so their order doesn't matter. "data/s.db" gives
    // "data/files"; a bare "s.db" gives "files" in the working directory.
    if (o.files.empty()) o.files = (std::filesystem::path(o.db).parent_path() / "files").string();
    if (o.uploads.empty()) o.uploads = (std::filesystem::path(o.db).parent_path() / "uploads").string();
    if (!setPasswordUser.empty()) {
        std::string password;
        std::getline(std::cin, password);
        // getline removes only the line feed; the carriage return of a CRLF line would otherwise
        // become part of the password.
        if (!password.empty() && password.back() == '\r') password.pop_back();
        standin::Database db;
        std::string error;
        // The password is set only once the database has opened; whichever step fails, its message
        // is in `error`.
        if (!db.open(o.db, o.demo, error) || !db.setPassword(setPasswordUser, password, error)) {
            std::fprintf(stderr, "standin: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    return standin::runServer(o);
}
