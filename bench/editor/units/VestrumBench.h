#pragma once
// Vestrum in a benchmark program against a bench stand-in: the server filled with the schema, the
// demo rows and the benchmark's own rows, then a fresh program folder beside the server, the
// context started, DEMO signed in, the folder's tables refreshed with the server's municipalities
// and the main window shown. Boxes are answered with OK; any but the version strip's work-list
// notice is printed.
//
//     g_server = std::make_unique<bench_support::BenchStandin>("x_bench", [](const fs::path& db) {
//         vestrum_bench::FillServer(db, rows);
//     });
//     if (!vestrum_bench::StartSignedIn(*g_server, TABELLE_MDB_PATH)) return 1;
//     ...
//     vestrum_bench::Stop();
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/BenchStandin.h"
#include "editor/shell/frmMain.h"
#include "editor/shell/modMain.h"
#include "foundation/clsKebocli.h"
#include "foundation/server/UserSession.h"
#include "foundation/tables/GestTabelle.h"
#include "platform/prompt/Prompter.h"
#include "platform/remote/HttpClient.h"
#include "standin/Scripts.h"

namespace vestrum_bench {

// The stand-in's schema and demo rows in `db`, then `rows` in one transaction; exits on a failure.
inline void FillServer(const std::filesystem::path& db, const std::string& rows) {
    sqlite3* s = nullptr;
    sqlite3_open(db.c_str(), &s);
    sqlite3_exec(s, standin::kSchemaSql, nullptr, nullptr, nullptr);
    sqlite3_exec(s, standin::kDemoSql, nullptr, nullptr, nullptr);
    const std::string sql = "BEGIN;" + rows + "COMMIT;";
    char* error = nullptr;
    if (sqlite3_exec(s, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "server data: %s\n", error);
        std::exit(1);
    }
    sqlite3_close(s);
}

struct QuietPrompter : prompt::Prompter {
    prompt::Answer message(const prompt::Message& m) override {
        if (m.text.find("elenco") == std::string::npos) std::fprintf(stderr, "box: %s\n", m.text.c_str());
        return prompt::OK;
    }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
};

inline bool StartSignedIn(bench_support::BenchStandin& server, const char* tabelle) {
    static QuietPrompter quiet;
    prompt::install(&quiet);
    const std::filesystem::path home = server.dir() / "home";
    std::filesystem::create_directories(home);
    std::filesystem::copy_file(tabelle, home / "tabelle.mdb", std::filesystem::copy_options::overwrite_existing);
    std::ofstream(home / "servers.dat") << "[SERVER]\r\nLOCATION=" << server.base() << "\r\n";
    ::setenv("VESTRUM_HOME", home.c_str(), 1);
    modMain::InstallVestrum();
    if (!StartAppContext()) return false;
    remote::SetRequestTimeouts(10000, 120000);
    server.LogIn("DEMO", "demo");
    CurrentUser = "DEMO";
    // The tables of the program folder refreshed from the server's municipalities, as the login does.
    if (GestTabelle::AggiornaComuni() != 0) {
        std::fprintf(stderr, "the municipalities of the local tables were not refreshed\n");
        return false;
    }
    AppContext().DbTabelle = GestTabelle::Database();
    MainForm().show();
    return true;
}

inline void Stop() {
    MainForm().unload();
    EndAppContext();
}

}  // namespace vestrum_bench
