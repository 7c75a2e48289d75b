#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/localdb/Connection.h"
#include "platform/localdb/LocalDb.h"
#include "platform/localdb/OpenConnection.h"

namespace localdb {

namespace fs = std::filesystem;

namespace {

void syncFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) raise(ErrorKind::Io, err::DiskIo, "Errore del disco o della rete. (" + path.string() + ")");
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) raise(ErrorKind::Io, err::DiskIo, "Errore del disco o della rete. (" + path.string() + ")");
}

[[noreturn]] void inUse(const fs::path& path) {
    raise(ErrorKind::InUse, err::FileInUse, "Impossibile utilizzare '" + path.string() + "'; file gi\xC3\xA0 in uso.");
}

}  // namespace

bool isDatabaseOpen(const fs::path& path) { return isRegistered(registryKey(path.string())); }

void compactDatabase(const fs::path& source, const fs::path& target) {
    if (isDatabaseOpen(source)) inUse(source);
    std::error_code ec;
    if (!fs::exists(source, ec)) raise(ErrorKind::NotFound, err::FileNotFound, "Impossibile trovare il file '" + source.string() + "'.");
    if (fs::exists(fs::symlink_status(target, ec)))
        raise(ErrorKind::AlreadyExists, err::DatabaseExists, "Il database esiste gi\xC3\xA0.");
    if (fs::file_size(source, ec) == 0)
        raise(ErrorKind::NotADatabase, err::UnrecognizedFormat, "Formato di database non riconosciuto '" + source.string() + "'.");
    bool wrote = false;
    try {
        {
            // Read-write, so that a journal left by an interrupted write is rolled back first.
            std::shared_ptr<Connection> src;
            try {
                src = openConnection(source, false, false, false);
            } catch (const DbError& e) {
                if (e.kind() != ErrorKind::Io && e.kind() != ErrorKind::ReadOnly) throw;
                src = openConnection(source, false, true, false);
            }
            // The new file takes the source's sync setting; it is synced once, whole, below instead.
            src->exec("PRAGMA synchronous = OFF");
            sqlite3_stmt* stmt = nullptr;
            int rc = sqlite3_prepare_v2(src->db, "VACUUM INTO ?1", -1, &stmt, nullptr);
            if (rc != SQLITE_OK) src->fail(rc);
            std::string t = target.string();
            sqlite3_bind_text(stmt, 1, t.c_str(), -1, SQLITE_TRANSIENT);
            wrote = true;
            rc = sqlite3_step(stmt);
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE) src->fail(rc);
        }
        syncFile(target);
        // The new file is kept only when its pages and records read back well.
        auto check = openConnection(target, false, true, false);
        requireQuickCheck(*check, target.string());
    } catch (...) {
        if (wrote) fs::remove(target, ec);
        throw;
    }
}

void compactInPlace(const fs::path& path, const fs::path& compacted, const fs::path& safety) {
    if (isDatabaseOpen(path)) inUse(path);
    std::error_code ec;
    auto ioError = [&](const fs::path& p) { raise(ErrorKind::Io, err::DiskIo, "Errore del disco o della rete. (" + p.string() + ")"); };
    if (fs::exists(fs::symlink_status(compacted, ec)) && !fs::remove(compacted, ec)) ioError(compacted);
    // The compacted copy is written, synced and checked whole before anything else changes.
    compactDatabase(path, compacted);
    // Only now that the file has compacted well may a safety copy of an earlier attempt go.
    if (fs::exists(fs::symlink_status(safety, ec)) && !fs::remove(safety, ec)) ioError(safety);
    // One rename replaces the file: until it the old database is whole in its place, after it
    // the new one, never a part of either.
    fs::rename(compacted, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(compacted, ignored);
        ioError(path);
    }
    int dir = ::open((path.has_parent_path() ? path.parent_path() : fs::path(".")).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void removeDatabaseFile(const fs::path& path) {
    if (isDatabaseOpen(path)) inUse(path);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
        raise(ErrorKind::NotFound, err::FileNotFound, "Impossibile trovare il file '" + path.string() + "'.");
    if (!fs::remove(path, ec) || ec) raise(ErrorKind::Io, err::DiskIo, "Errore del disco o della rete. (" + path.string() + ")");
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(path.string() + suffix, ec);
}

}  // namespace localdb
