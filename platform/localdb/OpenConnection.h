#pragma once
// Internal: opening connections and reading catalogue properties.
#include <filesystem>
#include <memory>

#include "platform/localdb/Connection.h"

namespace localdb {

// Opens (or creates) a file and checks at once that it is a database.
std::shared_ptr<Connection> openConnection(const std::filesystem::path& path, bool create, bool readOnly, bool registerIt);
// Raises Corrupt (3049) unless PRAGMA quick_check finds the file sound.
void requireQuickCheck(Connection& c, const std::string& shownName);
std::vector<Property> readProperties(Connection& c, std::string_view table, char kind, std::string_view item);

}  // namespace localdb
