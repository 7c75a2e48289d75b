/*
 * Checks a typed password by deriving a PBKDF2 key with SHA-256 from it, using the stored salt and
 * iteration count, and comparing that with the stored key. Parsing consumes the stored text from
 * the left, and any part out of form ends in false before the costly derivation.
 */
#include "handheld/inspection/LoginPassword.h"

#include <charconv>
#include <string>

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>

namespace LoginPassword {

bool Check(std::string_view stored, std::string_view typed) {
    if (stored.substr(0, 3) != "P1$") return false;
    stored.remove_prefix(3);
    const auto d1 = stored.find('$');
    if (d1 == std::string_view::npos) return false;
    int iterations = 0;
    const auto r = std::from_chars(stored.data(), stored.data() + d1, iterations);
    // The number must fill the whole field, so "1000x" is refused; the upper limit bounds the time
    // one login can take.
    if (r.ec != std::errc() || r.ptr != stored.data() + d1 || iterations < 1 || iterations > 1'000'000) return false;
    stored.remove_prefix(d1 + 1);
    const auto d2 = stored.find('$');
    if (d2 == std::string_view::npos) return false;
    const QByteArray salt = QByteArray::fromBase64(QByteArray(stored.data(), static_cast<qsizetype>(d2)));
    const QByteArray expected =
        QByteArray::fromBase64(QByteArray(stored.data() + d2 + 1, static_cast<qsizetype>(stored.size() - d2 - 1)));
    if (salt.isEmpty() || expected.size() != 32) return false;
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, QByteArray(typed.data(), static_cast<qsizetype>(typed.size())), salt, iterations, 32);
    // Constant-time comparison.
    unsigned char diff = 0;
    // Differences are gathered over all 32 bytes without leaving early.
    for (qsizetype i = 0; i < 32; ++i) diff |= static_cast<unsigned char>(key[i] ^ expected[i]);
    return diff == 0;
}

}  // namespace LoginPassword
