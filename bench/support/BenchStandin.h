#pragma once
// The stand-in server for the benchmarks: started in test mode on a free loopback
// port over a database file in a folder of its own, stopped and the folder removed at the end.
// The client libraries are pointed at it by LogIn, as the login window does.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace bench_support {

class BenchStandin {
public:
    // `prepare` may fill the database file before the server opens it; with `schemaOnly` false the
    // server loads its demo data.
    explicit BenchStandin(const std::string& name, const std::function<void(const std::filesystem::path&)>& prepare = {},
                          bool schemaOnly = true);
    ~BenchStandin();
    BenchStandin(const BenchStandin&) = delete;
    BenchStandin& operator=(const BenchStandin&) = delete;

    // "http://127.0.0.1:<port>/"
    const std::string& base() const { return base_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path dbPath() const { return dir_ / "server.db"; }

    // Gives the user that password, authenticates and points the block and SQL clients at the server.
    void LogIn(const std::string& user, const std::string& password);
    // Runs statements straight on the server's database file (set-up and clean-up between runs).
    void Sql(const std::string& statements) const;
    // Gives `user` the role `role` unless the users tables give it one already.
    void GrantRole(const std::string& user, int role) const;
    // Issues download `number` to `user` for a work list of reference province `province`, as the
    // download of a package does: return rows naming it are then the user's own.
    void IssueDownload(int number, const std::string& user, const std::string& province) const;

private:
    std::filesystem::path dir_;
    std::string base_;
    pid_t pid_ = -1;
};

}  // namespace bench_support
