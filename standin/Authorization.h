#pragma once
// The stand-in's reading of an Authorization header: base64 and the Basic scheme's
// "user:password". Used by the server for every request; plain functions, so they can be fuzzed.
//
//   bool malformed = false;
//   if (auto basic = standin::basicFromHeader(req.get_header_value("Authorization"), &malformed)) ...
#include <optional>
#include <string>

namespace standin {

// The bytes of a base64 text, read up to its first '='; nothing when another character is not base64.
std::optional<std::string> base64Decode(const std::string& in);

// User and password of a Basic header; nothing without one, or when it has no colon (the whole
// text may then be a password: it is never logged). `malformed` is set for the second case.
struct Basic {
    std::string user, password;
};
std::optional<Basic> basicFromHeader(const std::string& header, bool* malformed = nullptr);

}  // namespace standin
