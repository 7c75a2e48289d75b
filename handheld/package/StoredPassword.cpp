/*
 * Turns a login password into a salted PBKDF2 string and checks a typed password against one. Make
 * derives a 32-byte key and joins prefix, iteration count, salt and key with "$"; Check splits
 * such a string, derives again from the typed text with the stored salt and count, and compares
 * the keys. The count travels in the string, so strings made with another count still check.
 */
#include "handheld/package/StoredPassword.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/core/NumberText.h"

namespace StoredPassword {

namespace {

constexpr int kIterations = 20000;
// The highest stored count Check accepts, so a damaged value cannot tie it up in a very long
// derivation.
constexpr int kMaxIterations = 1'000'000;
constexpr std::size_t kKeyBytes = 32;
constexpr std::string_view kPrefix = "P1$";

using Bytes = std::vector<unsigned char>;

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Bytes derive(std::string_view password, const unsigned char* salt, std::size_t saltSize, int iterations) {
    Bytes key(kKeyBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(saltSize),
                          iterations, EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1)
        throw std::runtime_error("password hashing failed");
    return key;
}

std::string toBase64(const unsigned char* data, std::size_t size) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: a 16-byte salt needs 4 * 6
    // + 1 = 25, and the resize then keeps 24.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Padded base64 only; nothing for any other text.
std::optional<Bytes> fromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), bytesOf(text), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes: 24 characters ending in two "=" give 18, and
    // the loop brings that down to the 16 that were encoded.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && size > 0; --i) --size;
    out.resize(size);
    return out;
}

}  // namespace

std::string Make(std::string_view password, std::string_view salt, int iterations) {
    const Bytes key = derive(password, bytesOf(salt), salt.size(), iterations);
    return std::string(kPrefix) + core::formatNumber(static_cast<std::int64_t>(iterations)) + "$" +
           toBase64(bytesOf(salt), salt.size()) + "$" + toBase64(key.data(), key.size());
}

std::string Make(std::string_view password) {
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1) throw std::runtime_error("no random bytes for a password salt");
    return Make(password, std::string_view(reinterpret_cast<const char*>(salt), sizeof salt), kIterations);
}

bool Check(std::string_view stored, std::string_view typed) {
    if (stored.substr(0, kPrefix.size()) != kPrefix) return false;
    stored.remove_prefix(kPrefix.size());
    const auto d1 = stored.find('$');
    if (d1 == std::string_view::npos) return false;
    int iterations = 0;
    const auto r = std::from_chars(stored.data(), stored.data() + d1, iterations);
    // The number must reach right up to the "$", so "20000x" fails; one too large for an int fails
    // through r.ec.
    if (r.ec != std::errc() || r.ptr != stored.data() + d1 || iterations < 1 || iterations > kMaxIterations)
        return false;
    stored.remove_prefix(d1 + 1);
    const auto d2 = stored.find('$');
    if (d2 == std::string_view::npos) return false;
    const auto salt = fromBase64(stored.substr(0, d2));
    const auto expected = fromBase64(stored.substr(d2 + 1));
    // The size test also keeps the comparison below inside both 32-byte buffers.
    if (!salt || !expected || salt->empty() || expected->size() != kKeyBytes) return false;
    const Bytes key = derive(typed, salt->data(), salt->size(), iterations);
    return CRYPTO_memcmp(key.data(), expected->data(), kKeyBytes) == 0;
}

}  // namespace StoredPassword
