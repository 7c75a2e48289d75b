#include "standin/UploadStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/core/FileReplacement.h"
#include "platform/core/Sha256.h"
#include "standin/Password.h"

namespace fs = std::filesystem;

namespace standin {

namespace {

bool regularFile(const fs::path& file, std::uint64_t* size = nullptr, std::string* identity = nullptr) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (size) *size = static_cast<std::uint64_t>(st.st_size);
    // Any write to the file, a file put in its place or a link made to it changes one of these.
    if (identity)
        *identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
                    std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
    return true;
}

// One statement with its text parameters bound in order.
class Statement {
public:
    Statement(sqlite3* db, const char* sql, std::initializer_list<std::string_view> texts) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK) return;
        int i = 0;
        for (std::string_view t : texts) sqlite3_bind_text(st_, ++i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int at, std::int64_t n) { sqlite3_bind_int64(st_, at, n); }
    void bind(int at, const std::string& t) {
        sqlite3_bind_text(st_, at, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
    bool row() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
    bool done() { return st_ && sqlite3_step(st_) == SQLITE_DONE; }
    std::string text(int column) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, column));
        return t ? t : "";
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(st_, column); }

private:
    sqlite3_stmt* st_ = nullptr;
};

}  // namespace

bool MakePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    if (!folder.parent_path().empty() && folder.parent_path() != folder && !MakePrivateFolder(folder.parent_path()))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && fs::is_directory(folder, ec));
}

bool StoreNewFile(const fs::path& folder, const std::string& name, const std::string& bytes) {
    const fs::path target = folder / name;
    const fs::path temp = folder / ("." + name + ".upload-" + randomToken().substr(0, 16));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    bool stored = written == bytes.size() && ::fsync(fd) == 0;
    stored = ::close(fd) == 0 && stored;
    const bool linked = stored && ::link(temp.c_str(), target.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (linked) core::syncPath(folder);
    errno = linked ? 0 : stored ? linkError : EIO;
    return linked;
}

UploadStore::~UploadStore() { sqlite3_close(db_); }

fs::path UploadStore::IndexPath(const fs::path& root) {
    fs::path folder = root.lexically_normal();
    if (!folder.has_filename()) folder = folder.parent_path();
    return folder.parent_path() / (folder.filename().string() + ".index.db");
}

bool UploadStore::open(const fs::path& root, std::string& error) {
    root_ = root;
    const fs::path index = IndexPath(root);
    if (!MakePrivateFolder(index.parent_path().empty() ? fs::path(".") : index.parent_path())) {
        error = "cannot make the folder of " + index.string();
        return false;
    }
    if (sqlite3_open_v2(index.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        error = "cannot open " + index.string() + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory");
        return false;
    }
    ::chmod(index.c_str(), 0600);
    sqlite3_busy_timeout(db_, 5000);
    // The files are synced before their rows: a row lost with the machine is a file the next
    // upload of its name takes in again (adopt), so the index need not sync every commit.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=NORMAL") ||
        !exec("CREATE TABLE IF NOT EXISTS HELD (FOLDER TEXT NOT NULL, NAME TEXT NOT NULL COLLATE NOCASE, "
              "SHA256 TEXT NOT NULL, BYTES INTEGER NOT NULL, PRIMARY KEY (FOLDER, NAME))") ||
        !exec("CREATE INDEX IF NOT EXISTS HELD_CONTENT ON HELD (SHA256, BYTES)") || !addIdentities()) {
        error = "cannot prepare " + index.string() + ": " + sqlite3_errmsg(db_);
        return false;
    }
    // The files the folders held before the index was made (a store of an earlier server, an
    // index lost) are taken in once, so that names and contents are matched among them too.
    bool made = false;
    {
        Statement version(db_, "PRAGMA user_version", {});
        made = version.row() && version.number(0) != 0;
    }
    if (!made && (!indexHeldFiles() || !exec("PRAGMA user_version = 1"))) {
        error = "cannot index the files of " + root.string() + ": " + sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool UploadStore::addIdentities() {
    Statement st(db_, "SELECT 1 FROM pragma_table_info('HELD') WHERE name = 'IDENT'", {});
    // An index of before the identities: each row's file is read again the first time it is met.
    return st.row() || exec("ALTER TABLE HELD ADD COLUMN IDENT TEXT");
}

bool UploadStore::indexHeldFiles() {
    if (!exec("BEGIN")) return false;
    std::error_code ec;
    for (fs::directory_iterator user(root_, ec), end; !ec && user != end; user.increment(ec)) {
        if (!user->is_directory(ec)) continue;
        const std::string folder = user->path().filename().string();
        std::error_code fec;
        for (fs::directory_iterator f(user->path(), fec); !fec && f != end; f.increment(fec)) {
            const std::string name = f->path().filename().string();
            std::uint64_t size = 0;
            std::string identity;
            if (name.empty() || name[0] == '.' || !regularFile(f->path(), &size, &identity)) continue;  // a write under way
            const std::string sha256 = core::FileSha256Hex(f->path());
            if (!sha256.empty() && !record(folder, name, sha256, size, identity)) {
                exec("ROLLBACK");
                return false;
            }
        }
    }
    return exec("COMMIT");
}

bool UploadStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool UploadStore::named(const std::string& folder, const std::string& name, Entry& out) {
    Statement st(db_, "SELECT NAME, SHA256, BYTES, IDENT FROM HELD WHERE FOLDER = ?1 AND NAME = ?2", {folder, name});
    if (!st.row()) return false;
    out = {st.text(0), st.text(1), static_cast<std::uint64_t>(st.number(2)), st.text(3)};
    return current(folder, out);
}

bool UploadStore::current(const std::string& folder, Entry& entry) {
    // The file is the truth: a row whose file went is dropped, one whose file is no longer the
    // one it recorded (other bytes written into it or put in its place, of any size) is read again.
    const fs::path file = root_ / folder / entry.stored;
    std::uint64_t size = 0;
    std::string identity;
    if (!regularFile(file, &size, &identity)) {
        forget(folder, entry.stored);
        return false;
    }
    if (!entry.identity.empty() && identity == entry.identity) return true;
    const std::string sha256 = core::FileSha256Hex(file);
    std::string after;
    // Changed while it was read: taken for no content until it is still.
    if (sha256.empty() || !regularFile(file, nullptr, &after) || after != identity) return false;
    entry = {entry.stored, sha256, size, identity};
    record(folder, entry.stored, sha256, size, identity);
    return true;
}

bool UploadStore::record(const std::string& folder, const std::string& name, const std::string& sha256,
                         std::uint64_t bytes, const std::string& identity) {
    Statement st(db_, "INSERT OR REPLACE INTO HELD (FOLDER, NAME, SHA256, BYTES, IDENT) VALUES (?1, ?2, ?3, ?4, ?5)",
                 {folder, name, sha256});
    st.bind(4, static_cast<std::int64_t>(bytes));
    st.bind(5, identity);
    return st.done();
}

void UploadStore::recordLinkedIdentity(const std::string& before, const std::string& after,
                                       const std::string& sha256, std::uint64_t bytes) {
    Statement st(db_, "UPDATE HELD SET IDENT = ?2 WHERE IDENT = ?1 AND SHA256 = ?3 AND BYTES = ?4",
                 {before, after, sha256});
    st.bind(4, static_cast<std::int64_t>(bytes));
    st.done();
}

void UploadStore::forget(const std::string& folder, const std::string& name) {
    Statement(db_, "DELETE FROM HELD WHERE FOLDER = ?1 AND NAME = ?2", {folder, name}).done();
}

bool UploadStore::linkSame(const std::string& folder, const std::string& name, const std::string& sha256,
                           std::uint64_t* bytes, Result& out) {
    std::vector<std::pair<std::string, Entry>> candidates;  // folder and entry
    {
        Statement st(db_,
                     bytes ? "SELECT FOLDER, NAME, BYTES, IDENT FROM HELD WHERE SHA256 = ?1 AND BYTES = ?2"
                           : "SELECT FOLDER, NAME, BYTES, IDENT FROM HELD WHERE SHA256 = ?1",
                     {sha256});
        if (bytes) st.bind(2, static_cast<std::int64_t>(*bytes));
        while (st.row())
            candidates.emplace_back(st.text(0), Entry{st.text(1), sha256, static_cast<std::uint64_t>(st.number(2)), st.text(3)});
    }
    for (auto& [from, entry] : candidates) {
        // Only a file that holds those bytes now: one changed since it was recorded is read again.
        if (!current(from, entry) || entry.sha256 != sha256) continue;
        const fs::path source = root_ / from / entry.stored;
        if (!MakePrivateFolder(root_ / folder)) return false;
        if (::link(source.c_str(), (root_ / folder / name).c_str()) != 0) {
            if (errno == EEXIST) {
                out = adopt(folder, name, sha256);
                return true;
            }
            continue;  // too many links, another file system: write the bytes
        }
        core::syncPath(root_ / folder);
        // The link changed the file's identity (its change time), not its bytes: every name recorded
        // with the identity just checked is this file as it was, and records the new one.
        std::string identity;
        regularFile(source, nullptr, &identity);
        if (!identity.empty()) recordLinkedIdentity(entry.identity, identity, sha256, entry.bytes);
        out = {record(folder, name, sha256, entry.bytes, identity) ? Kind::Linked : Kind::Failed, entry.bytes};
        return true;
    }
    return false;
}

UploadStore::Result UploadStore::adopt(const std::string& folder, const std::string& name, const std::string& sha256) {
    const fs::path file = root_ / folder / name;
    std::uint64_t size = 0;
    std::string identity;
    const std::string held = regularFile(file, &size, &identity) ? core::FileSha256Hex(file) : "";
    if (held.empty()) return {Kind::Failed, 0};
    record(folder, name, held, size, identity);
    return {held == sha256 ? Kind::Held : Kind::Conflict, size};
}

UploadStore::Result UploadStore::store(const std::string& folder, const std::string& name, const std::string& bytes) {
    const std::string sha256 = core::Sha256Hex(bytes);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_ || sha256.empty()) return {};
    Entry held;
    if (named(folder, name, held)) return {held.sha256 == sha256 ? Kind::Held : Kind::Conflict, held.bytes};
    std::uint64_t size = bytes.size();
    Result out;
    if (linkSame(folder, name, sha256, &size, out)) return out;
    if (!MakePrivateFolder(root_ / folder)) return {};
    if (!StoreNewFile(root_ / folder, name, bytes)) return errno == EEXIST ? adopt(folder, name, sha256) : Result{};
    std::string identity;
    regularFile(root_ / folder / name, nullptr, &identity);
    return {record(folder, name, sha256, size, identity) ? Kind::Stored : Kind::Failed, size};
}

UploadStore::Result UploadStore::hold(const std::string& folder, const std::string& name, const std::string& sha256) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!db_) return {};
    Entry held;
    if (named(folder, name, held)) return {held.sha256 == sha256 ? Kind::Held : Kind::Conflict, held.bytes};
    Result out;
    if (linkSame(folder, name, sha256, nullptr, out)) return out;
    // A file under the name that the index does not know yet.
    if (regularFile(root_ / folder / name)) return adopt(folder, name, sha256);
    return {Kind::Unknown, 0};
}

}  // namespace standin
