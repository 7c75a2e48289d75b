#pragma once
// The row sink that puts the rows of remote reads into a table of a local database: its own
// handle on the file, one transaction for the whole read, rolled back when the read fails.
#include <memory>
#include <string>

#include "platform/remote/RowSink.h"

namespace remotedb {

// A sink on `table` of the database file `database`; nullptr with `error` when the file or
// the table cannot be opened.
std::unique_ptr<remote::RowSink> OpenTableSink(const std::string& database, const std::string& table,
                                               remote::SinkMatch match, std::string& error);

// Installs OpenTableSink as the factory of the client libraries.
void InstallTableSink();

}  // namespace remotedb
