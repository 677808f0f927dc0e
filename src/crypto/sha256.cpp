#include "crypto/sha256.h"

#include "crypto/openssl_support.h"

namespace zelvio {

Sha256Digest sha256(ByteView data) {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != kSha256Size) {
        detail::throwOpenSslFailure("SHA-256 failed");
    }
    return digest;
}

}  // namespace zelvio
