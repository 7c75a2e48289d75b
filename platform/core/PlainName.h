#pragma once
// The one check for a file or folder name taken from data (server replies, package files,
// databases, archives) before it is joined to a folder:
//
//   if (!core::IsPlainName(name)) refuse();
//   path = folder / name;
#include <string_view>

namespace core {

// True when `name` names an entry inside its folder: not empty, not "." or "..", no "/" or "\",
// no NUL and no drive letter ("C:...").
bool IsPlainName(std::string_view name);

}  // namespace core
