/*
 * Derives key bytes from a password through OpenSSL's PBKDF2, after range checks on the sizes and
 * the count it takes as int.
 */
#include "crypto/pbkdf2.h"

#include <climits>

#include "crypto/openssl_support.h"

namespace zelvio {

SecretBytes pbkdf2HmacSha256(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t length) {
    // 2147483647 passes and 2147483648 throws, since the cast below could not represent it as an
    // int.
    if (iterations == 0 || iterations > INT_MAX) throw ArgumentError("PBKDF2 iterations must be between 1 and 2^31-1");
    if (length == 0 || length > INT_MAX) throw ArgumentError("PBKDF2 output length must be between 1 and 2^31-1");
    if (password.size() > INT_MAX || salt.size() > INT_MAX) throw ArgumentError("PBKDF2 input too long");
    SecretBytes key(length);
    // OpenSSL returns 1 on success, so a failed derivation throws and no key is returned.
    if (PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                          salt.data(), static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(length), key.data()) != 1) {
        detail::throwOpenSslFailure("PBKDF2 failed");
    }
    return key;
}

}  // namespace zelvio
