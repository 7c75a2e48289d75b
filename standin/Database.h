#pragma once
// The stand-in's database: SQLite with the registered Oracle functions, the translation of
// Dialect.h and an authorizer that keeps request SQL away from the stand-in's own tables and
// lets it write only what the caller's role may (Rights.h). Every text or blob a statement
// builds is bounded (kValueBytes), and no registered function works past the request's time.
// The file is the owner's only (0600). Not thread-safe: the server serialises every use of one
// Database; several (one writer, readers) work on one file at once.
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <functional>
#include <string_view>
#include <string>
#include <vector>

#include "platform/remote/RequestText.h"
#include "standin/Password.h"
#include "standin/Rights.h"

namespace standin {

struct Outcome {
    int code = 0;        // 0 success; 1 a refused or failed request
    std::string error;   // when code is not 0
};

// The longest text or blob a statement may build (a stored shape or text is far shorter).
constexpr int kValueBytes = 2 << 20;

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating when missing) and applies the schema to a new file; `demo` adds the demo rows.
    bool open(const std::string& path, bool demo, std::string& error);
    // Opens another connection to a database open() has made, for reads beside the writer's:
    // every statement on it runs on the snapshot its read transaction sees, and writes nothing
    // (a sequence's NEXTVAL fails on it).
    bool openReader(const std::string& path, std::string& error);

    // Checks a user's password (storedHash, then verifyPassword: callers that hold a lock take
    // the hash under it and verify outside it).
    bool checkCredentials(const std::string& user, const std::string& password);
    // The stored hash of a user of STANDIN_CREDENTIALS (or of the sign-on server's users), or "".
    std::string storedHash(const std::string& user, bool ssoUsers = false);
    // The sign-on server's own users (STANDIN_SSO_CREDENTIALS): the central server sends them to it.
    bool isSsoUser(const std::string& user);
    bool checkSsoCredentials(const std::string& user, const std::string& password);
    // Stores a new salted hash for the user (creating the credential row).
    bool setPassword(const std::string& user, const std::string& password, std::string& error);
    std::string setting(const std::string& name, const std::string& fallback);

    // Bounds of one request: its statements together run at most `seconds` (then they are
    // stopped), a reply holds at most `rows` rows and `bytes` bytes of frames.
    struct Limits {
        double seconds = 10;
        std::int64_t rows = 500000;
        std::size_t bytes = 32u << 20;
    };
    void setLimits(const Limits& limits) { limits_ = limits; }
    const Limits& limits() const { return limits_; }

    // Who the next requests run for: standin_password_ok answers only for this user, with what
    // `memo` knows of the password first (it learns every verdict); its writes have the rights of
    // its role (roleOf). Empty: no one's password, no writes.
    void setCaller(const std::string& user, PasswordMemo* memo);
    // The greatest RUOLO of the user's rows in KEBOUTENTI and GISUSERS; kNoRole without one.
    int roleOf(const std::string& user);

    // Receives the reply's frames as they are made; false stops the request.
    using Emit = std::function<bool(std::string_view frames)>;

    // Block reads, in one read transaction; each row set goes out as "columns" and "rows" frames.
    Outcome read(const std::vector<std::string>& requests, const Emit& emit);
    Outcome read(const std::vector<std::string>& requests, std::string& reply);
    // One SELECT; its row set as frames.
    Outcome select(const std::string& sql, const Emit& emit);
    Outcome select(const std::string& sql, std::string& reply);
    // A statement batch, as one transaction. `failAt` > 0 makes statement number failAt fail after
    // the earlier ones ran (a test-mode fault); the batch then rolls back.
    Outcome execute(const std::string& text, int failAt = 0);

    struct Write {
        std::string table, operation;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::string where;
    };
    // A batch of row writes, as one transaction.
    Outcome write(const std::vector<Write>& writes);

    // Request ids of the write batches applied, by user (STANDIN_REQUESTS, kept kRequestIdDays):
    // the next execute or write records `id` with its own commit, and `applied` says whether a
    // batch of that user and id was committed.
    static constexpr int kRequestIdDays = 30;
    void underRequest(const std::string& user, const std::string& id);
    bool applied(const std::string& user, const std::string& id);

    // The completion check of a transformation: the reply lines. A mother row a batch closed as
    // cancelled or renumbered (STANDIN_MOTHER_GONE) is gone, whatever unit holds its number since.
    std::string checkTransformation(std::int64_t id);
    // True when KEBOUIU_IMM holds a document named `document` (without case) of a unit in a
    // municipality of the province with the three-digit ISTAT code `province`.
    bool isUnitDocument(const std::string& province, const std::string& document);

    sqlite3* handle() { return db_; }

private:
    bool openAs(const std::string& path, bool demo, bool reader, std::string& error);
    bool exec(const char* sql, std::string& error);
    // A write batch's transaction with the server's clock of the batch (STANDIN_BATCH, which the
    // schema's triggers date unit rows by), and its commit, which takes the clock out first.
    bool beginBatch(std::string& error);
    bool commitBatch(std::string& error);
    bool registerFunctions(std::string& error);
    std::string errorOf(const std::string& sql);
    Outcome runQuery(const std::string& sql, const Emit& emit, const std::vector<std::string>* names = nullptr);
    bool columnsOf(const std::string& table, std::vector<std::string>& names);

    struct Request;  // the limits of the request running

    sqlite3* db_ = nullptr;
    Limits limits_;
    std::string callerUser_;
    std::string requestUser_, requestId_;  // the id the next batch commits with
    PasswordMemo* callerMemo_ = nullptr;
    Request* running_ = nullptr;
    std::string denied_;  // why the authorizer refused the statement last prepared
    std::vector<std::string> written_;  // the tables the statement last prepared inserts into or updates
    // Of each table whose rows only their own user may delete: the column naming the user.
    std::vector<std::pair<std::string, int>> ownDeleteColumns_;
    // Of each table whose rows a request may only close: its rule and its column names in order.
    std::vector<std::pair<const Versions*, std::vector<std::string>>> versionColumns_;
    // Nothing when the statement prepared last may have its way on conflicts; else why not.
    std::optional<std::string> conflictRefusal(const std::string& translated);
    // SQLite's own printf, on a connection of its own: "SELECT printf(?1, ..., ?n)" by n.
    sqlite3* plain_ = nullptr;
    std::vector<sqlite3_stmt*> printf_;
    sqlite3_stmt* plainPrintf(int args);

    friend struct DatabaseAccess;
};

}  // namespace standin
