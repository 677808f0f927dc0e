#include "crypto/hmac.h"

#include <openssl/hmac.h>

#include <climits>

#include "crypto/openssl_support.h"

namespace zelvio {
namespace {
const EVP_MD* digestOf(HashAlgorithm hash) {
    switch (hash) {
        case HashAlgorithm::sha1:
            return EVP_sha1();
        case HashAlgorithm::sha256:
            return EVP_sha256();
        case HashAlgorithm::sha512:
            return EVP_sha512();
    }
    throw ArgumentError("Unknown hash algorithm");
}
}  // namespace

Bytes hmac(HashAlgorithm hash, ByteView key, ByteView data) {
    // OpenSSL takes the key length as an int.
    if (key.size() > INT_MAX) throw ArgumentError("HMAC key too long");
    Bytes mac(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    // OpenSSL refuses a null key pointer, and an empty key is legal HMAC.
    static const std::uint8_t kEmpty = 0;
    const std::uint8_t* keyData = key.empty() ? &kEmpty : key.data();
    if (HMAC(digestOf(hash), keyData, static_cast<int>(key.size()), data.data(), data.size(), mac.data(), &length) ==
        nullptr) {
        detail::throwOpenSslFailure("HMAC failed");
    }
    mac.resize(length);
    return mac;
}

}  // namespace zelvio
