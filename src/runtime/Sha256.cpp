/*
 * Computes SHA-256 with OpenSSL, over bytes in memory or a file read in pieces of 1 MiB, and can
 * give the result as lowercase hex. Both routes feed a Hasher, so equal contents give equal
 * digests.
 */
#include "runtime/Sha256.h"

#include "runtime/AtomicFile.h"
#include "runtime/Cancellation.h"
#include "runtime/Error.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <unistd.h>
#include <vector>

namespace shrinkwell {

namespace {
// One digest in progress: update() may be called repeatedly, then finish() once. The context takes
// no more data after that, so each digest needs a new Hasher.
struct Hasher {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    Hasher() {
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
            throw Error("The SHA-256 digest could not be started.");
    }
    void update(const void* data, size_t size) { EVP_DigestUpdate(ctx.get(), data, size); }
    Sha256Digest finish() {
        Sha256Digest digest{};
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
        return digest;
    }
};
} // namespace

std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        // High half first: 0x0A gives "0" then "a", so leading zeros stay and the text is always
        // twice as long as the data.
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return out;
}

Sha256Digest sha256(std::string_view bytes) {
    Hasher h;
    h.update(bytes.data(), bytes.size());
    return h.finish();
}

std::string sha256Hex(std::string_view bytes) {
    auto d = sha256(bytes);
    return toHex(d.data(), d.size());
}

std::string sha256FileHex(const std::filesystem::path& path, std::stop_token stop) {
    UniqueFd fd = RegularFile::open(path); // a pipe named like a photo must not hold the digest
    if (!fd.valid()) throwFileError("read", path, errno);
    Hasher h;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        // Checked before each read, so a stop waits for one buffer at most, and a retry after
        // EINTR passes here too.
        if (stop.stop_requested()) throw CancelledError();
        ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throwFileError("read", path, errno);
        }
        // An empty file ends here at once and gets the digest of no bytes.
        if (n == 0) break;
        h.update(buffer.data(), static_cast<size_t>(n));
    }
    auto d = h.finish();
    return toHex(d.data(), d.size());
}

} // namespace shrinkwell
