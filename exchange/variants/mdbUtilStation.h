#pragma once
// The exchange station's additions to mdbUtil: a query's first value with a default, stored
// queries made anew, folder paths, extensions and 32-bit file sizes.
#include <cstdint>
#include <string>

#include "platform/localdb/LocalDb.h"

namespace mdbUtil {

// The first field of the first row as text; the default when there is no row or it is Null.
std::string GetFirstValueOrDefault(localdb::Database& db, const std::string& sql, const std::string& fallback);
// Deletes the stored query of that name when there is one (errors ignored), then stores it anew.
void RecreateQueryDef(localdb::Database& db, const std::string& name, const std::string& sql);
// Creates each folder of the path up to its last separator ("/" or "\"); errors are ignored.
void CreateFolderPath(const std::string& path);
// The name before its last "."; "" when there is none.
std::string StripExtension(const std::string& fileName);
// The size of the file; 0 when it cannot be read or is 2 GiB or more.
std::int32_t GetFileSize(const std::string& path);

}  // namespace mdbUtil
