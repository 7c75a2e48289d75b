#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/localdb/LocalDb.h"
#include "tests/support/TempDir.h"

namespace localdb_test {

// The error number a call raises; 0 when it raises none.
int errorOf(const std::function<void()>& f);

// PRAGMA integrity_check through a plain SQLite connection, without the layer.
std::string integrityOf(const std::filesystem::path& path);

// The rows of a query as "a|b;c|d" (Null as "~"), read through a plain SQLite connection.
std::string rawRows(const std::filesystem::path& path, const std::string& sql);

std::string rows(localdb::Database& db, const std::string& sql);  // the same through the layer

class LocalDbTest : public ::testing::Test {
protected:
    std::filesystem::path file(const std::string& name) const { return dir.path() / name; }
    localdb::Database fresh(const std::string& name = "test.mdb") { return localdb::Database::create(file(name)); }
    void TearDown() override;

    testing_support::TempDir dir;
};

}  // namespace localdb_test
