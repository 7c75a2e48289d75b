/*
 * Runs a server process for the length of an object's life and connects the client libraries to
 * it. The constructor makes a folder, lets the caller fill the database, spawns the server and
 * learns its port from the first line it prints; base_ is valid from then on. LogIn must follow
 * before the clients are used. The data helpers bypass the server and write to its SQLite file
 * over a connection of their own, so they work while it runs. The destructor undoes everything in
 * reverse order.
 */
#include "bench/support/BenchStandin.h"

#include <cstdio>
#include <cstdlib>

#include <curl/curl.h>
#include <sqlite3.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "platform/remote/BlockClient.h"
#include "platform/remote/HttpClient.h"
#include "platform/remote/SqlClient.h"

extern char** environ;

namespace fs = std::filesystem;

namespace bench_support {

namespace {

// Claims every byte as handled, so the transfer goes on. Without a callback libcurl would print
// the reply among the benchmark's results.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Makes a value fit for a form field: "a&b" becomes "a%26b", so it cannot end the field early. The
// buffer belongs to libcurl and goes back through curl_free.
std::string escaped(CURL* c, const std::string& text) {
    char* e = curl_easy_escape(c, text.c_str(), static_cast<int>(text.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

}  // namespace

BenchStandin::BenchStandin(const std::string& name, const std::function<void(const fs::path&)>& prepare,
                           bool schemaOnly) {
    // The process id keeps benchmarks running at the same time apart. Within one process, two
    // objects alive together need different names.
    dir_ = fs::temp_directory_path() / (name + "_" + std::to_string(getpid()));
    fs::create_directories(dir_ / "files");
    if (prepare) prepare(dbPath());
    // Port 0 lets the system choose a free port, which is why the real one has to be read back
    // below.
    std::vector<std::string> args = {STANDIN_BINARY, "--db", dbPath().string(), "--port", "0",
                                     "--test-mode", "--files", (dir_ / "files").string()};
    if (!schemaOnly) args.push_back("--demo");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn. The list ends with a null pointer, as posix_spawn requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe, which carries the line with
    // the port.
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const int rc = posix_spawn(&pid_, STANDIN_BINARY, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its copy of the write end. Otherwise a server that dies before printing
    // would never cause an end of file, and the read loop would wait forever.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start the stand-in");
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out[0]);
    if (line.rfind("listening ", 0) != 0) throw std::runtime_error("the stand-in did not start: " + line);
    base_ = "http://127.0.0.1:" + line.substr(line.rfind(':') + 1) + "/";
}

// The client disconnects while the server is still there to answer. Waiting for the process to end
// comes before the removal, so it no longer writes into the folder, and the error code keeps a
// failed removal from throwing out of a destructor.
BenchStandin::~BenchStandin() {
    remote::QLXICLIDisconnect();
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// Sets the password through the server's own address for that, logs in with it, and then gives
// both clients their addresses. A result of 0 from the log-in call counts as refusal.
void BenchStandin::LogIn(const std::string& user, const std::string& password) {
    CURL* c = curl_easy_init();
    const std::string url = base_ + "standin/credential";
    const std::string form = "user=" + escaped(c, user) + "&password=" + escaped(c, password);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, form.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    if (remote::HttpDownloadFile(base_ + "qlxJsSDO", (dir_ / "transit").string(), user, password, remote::Fetch::Login) == 0)
        throw std::runtime_error("the stand-in refused the log-in: " + remote::LastErrorText());
    remote::DrvSDESetHttpParams(base_ + "qlxJsSDO", "", "");
    remote::B1_SetHTTPParams(base_ + "qlxJsSQL?function=", "", "");
}

void BenchStandin::Sql(const std::string& statements) const {
    sqlite3* db = nullptr;
    sqlite3_open(dbPath().c_str(), &db);
    // The server may hold a lock on the same file, so a statement waits up to 5 seconds for it
    // before failing.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    // A set-up that did not go in would time refused work: the benchmark stops instead.
    if (sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "server data: %s\n", error ? error : sqlite3_errmsg(db));
        std::exit(1);
    }
    sqlite3_close(db);
}

// Any role already present is enough, even a different one. A user whose rows all have a null
// RUOLO still gets a new row.
void BenchStandin::GrantRole(const std::string& user, int role) const {
    Sql("INSERT INTO GISUSERS (USR, RUOLO) SELECT '" + user + "', " + std::to_string(role) +
        " WHERE NOT EXISTS (SELECT 1 FROM GISUSERS WHERE USR = '" + user + "' AND RUOLO IS NOT NULL)");
}

// Can be repeated for the same number, as older rows are deleted or replaced first. The sequence
// is only ever raised: for download 7, a value of 5 becomes 7 and a value of 9 stays. The work
// list takes the download number as its own id, and the last insert ties the two together.
void BenchStandin::IssueDownload(int number, const std::string& user, const std::string& province) const {
    const std::string n = std::to_string(number);
    Sql("DELETE FROM PALM_SCARICHI WHERE NUME_SCAR = " + n + "; INSERT INTO PALM_SCARICHI (NUME_SCAR, UTENTE_SCARICO) VALUES (" +
        n + ", '" + user + "'); UPDATE STANDIN_SEQUENCES SET VALUE = MAX(VALUE, " + n +
        ") WHERE NAME = 'PALM_SCARICHI_SEQ'; INSERT OR REPLACE INTO KEBOLISTALAV (ID_LAV, PROV_RIF) VALUES (" + n +
        ", '" + province + "'); DELETE FROM KEBOPLAV WHERE NUME_SCAR_PALM = " + n +
        "; INSERT INTO KEBOPLAV (ID_LAV, NUME_SCAR_PALM) VALUES (" + n + ", " + n + ");");
}

}  // namespace bench_support
