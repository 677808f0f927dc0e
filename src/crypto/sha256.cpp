/*
 * Computes SHA-256 through OpenSSL's EVP interface, either in one call or over a context that is
 * kept between pieces. The constructor starts the context, update feeds it and finish closes it.
 * Moving transfers the context, so a moved-from object must be assigned a new one before update or
 * finish.
 */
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

struct Sha256::Context {
    detail::DigestContext digest{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // EVP_MD_CTX_new returns null when it cannot allocate, so the handle is tested before it is
    // initialised.
    if (!context_->digest || EVP_DigestInit_ex(context_->digest.get(), EVP_sha256(), nullptr) != 1) {
        detail::throwOpenSslFailure("SHA-256 failed");
    }
}

// Defaulted here because unique_ptr can destroy a Context only where that type is complete.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(ByteView piece) {
    if (EVP_DigestUpdate(context_->digest.get(), piece.data(), piece.size()) != 1) {
        detail::throwOpenSslFailure("SHA-256 failed");
    }
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->digest.get(), digest.data(), &length) != 1 || length != kSha256Size) {
        detail::throwOpenSslFailure("SHA-256 failed");
    }
    return digest;
}

}  // namespace zelvio
