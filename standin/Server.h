#pragma once
// The stand-in's HTTP side: routes, sessions, fault injection and the request log.
#include <string>

namespace standin {

struct Options {
    std::string db;
    int port = 0;
    bool demo = false;
    bool testMode = false;
    std::string files;    // folder of the downloadable files
    std::string uploads;  // folder of the uploaded photos, one folder per user
    double statementSeconds = 10;  // the time the statements of one request may run together
    int sessionIdleSeconds = 1800;  // a session unused this long has ended
};

// Runs until SIGINT or SIGTERM; prints "listening 127.0.0.1:<port>" once it accepts requests.
int runServer(const Options& options);

}  // namespace standin
