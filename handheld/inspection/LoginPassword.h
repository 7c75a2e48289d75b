#pragma once
// The handheld login's password check against AGRONOMI.PWD, which holds a salted slow hash
// "P1$<iterations>$<salt>$<hash>" (base64) written by the station.
#include <string_view>

namespace LoginPassword {

// True when `typed` is the password of the stored form. An empty or malformed stored value, or
// a password kept in the clear, never matches.
bool Check(std::string_view stored, std::string_view typed);

}  // namespace LoginPassword
