/*
 * Computes SHA-256 through OpenSSL's EVP calls and writes it as lower-case hex. Both hashing
 * functions feed a Digest, one in a single piece, the other in reads of up to 64 KiB, and then ask
 * it once for the text. A failure at any step comes out as an empty string in place of a digest.
 */
#include "platform/core/Sha256.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/core/RegularFile.h"

namespace core {

namespace {

class Digest {
public:
    Digest() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1; }
    // Once a step has failed ok_ stays false, so later pieces are skipped and hex() gives "".
    void add(const char* data, std::size_t n) { ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, n) == 1; }
    // Finalises the context, so no add() may follow.
    std::string hex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &n) != 1) return "";
        static const char* const kDigits = "0123456789abcdef";
        std::string out;
        for (unsigned int i = 0; i < n; ++i) {
            // High half first: byte 0xA3 gives "a", then "3".
            out.push_back(kDigits[digest[i] >> 4]);
            out.push_back(kDigits[digest[i] & 15]);
        }
        return out;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
    bool ok_ = false;
};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    Digest d;
    d.add(bytes.data(), bytes.size());
    return d.hex();
}

std::string FileSha256Hex(const std::filesystem::path& file) {
    // Through the rule for outside files: a FIFO or a device under the name is never read.
    const int fd = OpenRegularFile(file, O_RDONLY);
    if (fd < 0) return "";
    Digest d;
    std::vector<char> buffer(1 << 16);
    ssize_t n = 0;
    // A read interrupted by a signal is repeated. The loop ends with n at 0 at the end of the
    // file, or below 0 on an error, which discards the partial digest.
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) d.add(buffer.data(), static_cast<std::size_t>(n));
    ::close(fd);
    return n < 0 ? "" : d.hex();
}

bool IsSha256Hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace core
