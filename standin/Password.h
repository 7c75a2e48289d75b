#pragma once
// Salted slow password hashes (PBKDF2-HMAC-SHA256) and random tokens.
#include <map>
#include <optional>
#include <string>

namespace standin {

// "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>" with a fresh random salt.
std::string hashPassword(const std::string& password, int iterations = 100000);
// Checks a password against a stored hash text, in constant time over the hash.
bool verifyPassword(const std::string& password, const std::string& stored);
// Hex text of `bytes` random bytes.
std::string randomToken(int bytes = 32);

// What a session knows of its user's password: verdicts on texts it has checked, kept as keyed
// digests (never the texts), valid while the stored hash is the one they were checked against.
// A text the stored hash accepted makes every other text wrong, so most checks need no
// slow hash. Not thread-safe.
class PasswordMemo {
public:
    std::optional<bool> verdict(const std::string& stored, const std::string& password) const;
    void remember(const std::string& stored, const std::string& password, bool ok);

private:
    std::string stored_;
    std::map<std::string, bool> digests_;
};

}  // namespace standin
