#pragma once
// Throw-away certificate authorities and server certificates for tests that run a real TLS server.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zelvio::testing {

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A certificate and its private key (P-256).
struct TlsIdentity {
    std::unique_ptr<X509, X509Free> certificate;
    std::unique_ptr<EVP_PKEY, KeyFree> key;

    std::string certificatePem() const;
    // Writes the certificate as PEM, as a client's CA file.
    void writeCertificate(const std::filesystem::path& path) const;
};

// A self-signed CA that lives as long as the object; nothing is stored anywhere.
class TestCertificateAuthority {
public:
    explicit TestCertificateAuthority(const std::string& name);

    const TlsIdentity& identity() const { return identity_; }
    // A server certificate signed by this CA for these names: DNS names ("*.example.test" allowed) and
    // IP addresses.
    TlsIdentity issueServer(const std::vector<std::string>& dnsNames,
                            const std::vector<std::string>& ipAddresses = {}) const;

private:
    TlsIdentity identity_;
};

}  // namespace zelvio::testing
