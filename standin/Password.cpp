/*
 * Turns passwords into salted PBKDF2-SHA256 texts, checks passwords against them, and keeps recent
 * verdicts in memory. hashPassword() and verifyPassword() share the slow derivation. A caller can
 * first ask PasswordMemo::verdict(), run verifyPassword() only when that has no answer, and hand
 * the result to remember(). The memo holds keyed digests with their verdicts, for one stored hash
 * at a time, and not the passwords.
 */
#include "standin/Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace standin {

namespace {

std::string toHex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

bool fromHex(const std::string& s, std::vector<unsigned char>& out) {
    if (s.size() % 2) return false;
    out.clear();
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); i += 2) {
        int hi = val(s[i]), lo = val(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

bool derive(const std::string& password, const std::vector<unsigned char>& salt, int iterations,
            std::vector<unsigned char>& out) {
    out.assign(32, 0);
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), iterations, EVP_sha256(), 32, out.data()) == 1;
}

// A keyed digest of a password: the key is random per process, so a digest says nothing outside it.
std::string digestOf(const std::string& password) {
    // Made once, on the first call; if RAND_bytes() fails, the throw leaves it unset and the next
    // call tries again.
    static const std::vector<unsigned char> key = [] {
        std::vector<unsigned char> k(32);
        if (RAND_bytes(k.data(), 32) != 1) throw std::runtime_error("no random bytes");
        return k;
    }();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(password.data()),
         password.size(), out, &n);
    return std::string(reinterpret_cast<const char*>(out), n);
}

}  // namespace

std::optional<bool> PasswordMemo::verdict(const std::string& stored, const std::string& password) const {
    if (stored.empty() || stored != stored_) return std::nullopt;
    auto it = digests_.find(digestOf(password));
    if (it != digests_.end()) return it->second;
    // Once one password is known to be right for this stored hash, a different one is wrong, so
    // the slow check can be skipped.
    for (const auto& [digest, ok] : digests_)
        if (ok) return false;
    return std::nullopt;
}

void PasswordMemo::remember(const std::string& stored, const std::string& password, bool ok) {
    // Verdicts hold for one stored hash, so a new one, as after a password change, drops them all.
    if (stored != stored_) {
        stored_ = stored;
        digests_.clear();
    }
    // At 16 entries the wrong passwords go and a right one stays, so wrong tries neither grow the
    // map without end nor push the right one out.
    if (digests_.size() >= 16)
        for (auto it = digests_.begin(); it != digests_.end();) it = it->second ? std::next(it) : digests_.erase(it);
    digests_[digestOf(password)] = ok;
}

std::string randomToken(int bytes) {
    std::vector<unsigned char> buf(static_cast<std::size_t>(bytes));
    if (RAND_bytes(buf.data(), bytes) != 1) throw std::runtime_error("no random bytes");
    return toHex(buf.data(), buf.size());
}

std::string hashPassword(const std::string& password, int iterations) {
    std::vector<unsigned char> salt(16);
    if (RAND_bytes(salt.data(), 16) != 1) throw std::runtime_error("no random bytes");
    std::vector<unsigned char> hash;
    if (!derive(password, salt, iterations, hash)) throw std::runtime_error("hashing failed");
    // The count is kept in the text, so hashes made with another count still verify.
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + toHex(salt.data(), salt.size()) + "$" +
           toHex(hash.data(), hash.size());
}

bool verifyPassword(const std::string& password, const std::string& stored) {
    const std::string prefix = "pbkdf2-sha256$";
    if (stored.compare(0, prefix.size(), prefix) != 0) return false;
    // a is where the count starts, b the '$' before the salt and c the '$' before the hash.
    std::size_t a = prefix.size();
    std::size_t b = stored.find('$', a);
    if (b == std::string::npos) return false;
    std::size_t c = stored.find('$', b + 1);
    if (c == std::string::npos) return false;
    int iterations = 0;
    try {
        iterations = std::stoi(stored.substr(a, b - a));
    } catch (...) {
        return false;
    }
    // The bounds keep a damaged entry from asking for no rounds at all or for a very long
    // derivation.
    if (iterations < 1 || iterations > 10000000) return false;
    std::vector<unsigned char> salt, expected, actual;
    if (!fromHex(stored.substr(b + 1, c - b - 1), salt) || !fromHex(stored.substr(c + 1), expected)) return false;
    // The length must be tested first, as the comparison reads 32 bytes from both sides.
    if (expected.size() != 32 || !derive(password, salt, iterations, actual)) return false;
    // CRYPTO_memcmp() takes the same time wherever the bytes differ.
    return CRYPTO_memcmp(actual.data(), expected.data(), 32) == 0;
}

}  // namespace standin
