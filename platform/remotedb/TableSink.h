#pragma once
// The row sink that puts the rows of remote reads into a table of a local database: its own
// handle on the file, one transaction for the whole read, rolled back when the read fails.
// ReadsThrough sends the reads into one file through a handle the caller holds open, so they
// join the caller's transaction:
//
//   db.beginTrans();
//   { remotedb::ReadsThrough through(db); /* reads into tables of db's file */ }
//   db.commitTrans();   // or db.rollback(): the rows read go with it
#include <memory>
#include <string>

#include "platform/localdb/LocalDb.h"
#include "platform/remote/RowSink.h"

namespace remotedb {

// A sink on `table` of the database file `database`; nullptr with `error` when the file or
// the table cannot be opened.
std::unique_ptr<remote::RowSink> OpenTableSink(const std::string& database, const std::string& table,
                                               remote::SinkMatch match, std::string& error);

// Installs OpenTableSink as the factory of the client libraries.
void InstallTableSink();

// While it lives, a read into a table of db's file appends through db: each read inside a
// savepoint of db's open transaction (rolled back alone when the read fails), the handle left
// open. Reads into other files get handles of their own. Its end installs OpenTableSink again.
class ReadsThrough {
public:
    explicit ReadsThrough(localdb::Database db);
    ~ReadsThrough();
    ReadsThrough(const ReadsThrough&) = delete;
    ReadsThrough& operator=(const ReadsThrough&) = delete;
};

}  // namespace remotedb
