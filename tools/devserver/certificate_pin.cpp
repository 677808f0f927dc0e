/*
 * Reads one PEM certificate and reduces its public key to a short pin. Each OpenSSL step runs only
 * if the one before it succeeded, so a missing file, unreadable PEM or failed encoding all meet in
 * a single throw.
 */
#include "certificate_pin.h"

#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "base/base64.h"

namespace zelvio::devserver {
namespace {

struct BioFree {
    void operator()(BIO* bio) const noexcept { BIO_free(bio); }
};
struct X509Free {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};

}  // namespace

std::string spkiPin(const std::string& certificatePemPath) {
    const std::unique_ptr<BIO, BioFree> file(BIO_new_file(certificatePemPath.c_str(), "r"));
    const std::unique_ptr<X509, X509Free> certificate(file ? PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr)
                                                           : nullptr);
    // Starting from null makes i2d_X509_PUBKEY allocate the buffer; no object owns it, so
    // OPENSSL_free must follow once the hash is taken.
    unsigned char* der = nullptr;
    const int length = certificate ? i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &der) : -1;
    if (length <= 0) throw std::runtime_error("no certificate in " + certificatePemPath);
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(der, static_cast<std::size_t>(length), digest.data());
    OPENSSL_free(der);
    return toBase64(digest);
}

}  // namespace zelvio::devserver
