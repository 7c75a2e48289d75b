#pragma once
// Salted slow password hashes (PBKDF2-HMAC-SHA256) and random tokens.
#include <string>

namespace standin {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt.
std::string hashPassword(const std::string& password, int iterations = 100000);
// Checks a password against a stored hash text, in constant time over the hash.
bool verifyPassword(const std::string& password, const std::string& stored);
// Hex text of `bytes` random bytes.
std::string randomToken(int bytes = 32);

}  // namespace standin
