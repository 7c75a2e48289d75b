#pragma once
// The stored form of a handheld login password (AGRONOMI.PWD): a salted slow hash
// "P1$<iterations>$<salt>$<hash>" (PBKDF2-HMAC-SHA256, salt and hash in base64), never the
// password itself. The station makes it when it writes the package; the handheld checks it.
//
//   const std::string pwd = StoredPassword::Make("846");
//   StoredPassword::Check(pwd, typed);   // true when typed is "846"
#include <string>
#include <string_view>

namespace StoredPassword {

// With a fresh random salt.
std::string Make(std::string_view password);
// With a given salt and iteration count (tests and fixtures).
std::string Make(std::string_view password, std::string_view salt, int iterations);

// True when `typed` is the password of the stored form. An empty or malformed stored value, or
// a password kept in the clear, never matches.
bool Check(std::string_view stored, std::string_view typed);

}  // namespace StoredPassword
