#include "support/test_tls.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace zelvio::testing {
namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("Test certificate: ") + what + " failed");
}

std::unique_ptr<EVP_PKEY, KeyFree> newKey() {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void setName(X509_NAME* name, const std::string& commonName) {
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
          "subject name");
}

void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_nconf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    check(added == 1, "adding an extension");
}

// A certificate valid from an hour ago for a day, with a random serial number.
std::unique_ptr<X509, X509Free> newCertificate(const std::string& commonName, EVP_PKEY* key) {
    std::unique_ptr<X509, X509Free> certificate(X509_new());
    check(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    check(X509_set_version(cert, 2) == 1, "version");
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
    check(serial != nullptr && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
    check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr, "serial");
    check(X509_gmtime_adj(X509_getm_notBefore(cert), -3600) != nullptr, "validity");
    check(X509_gmtime_adj(X509_getm_notAfter(cert), 24L * 3600) != nullptr, "validity");
    setName(X509_get_subject_name(cert), commonName);
    check(X509_set_pubkey(cert, key) == 1, "public key");
    return certificate;
}

}  // namespace

std::string TlsIdentity::certificatePem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    check(bio != nullptr && PEM_write_bio_X509(bio.get(), certificate.get()) == 1, "PEM encoding");
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(length));
}

void TlsIdentity::writeCertificate(const std::filesystem::path& path) const {
    std::ofstream file(path, std::ios::binary);
    file << certificatePem();
    check(file.good(), "writing the certificate");
}

TestCertificateAuthority::TestCertificateAuthority(const std::string& name) {
    identity_.key = newKey();
    identity_.certificate = newCertificate(name, identity_.key.get());
    X509* cert = identity_.certificate.get();
    check(X509_set_issuer_name(cert, X509_get_subject_name(cert)) == 1, "issuer");
    addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(cert, cert, NID_subject_key_identifier, "hash");
    check(X509_sign(cert, identity_.key.get(), EVP_sha256()) > 0, "signing");
}

TlsIdentity TestCertificateAuthority::issueServer(const std::vector<std::string>& dnsNames,
                                                  const std::vector<std::string>& ipAddresses) const {
    check(!dnsNames.empty() || !ipAddresses.empty(), "a certificate without names");
    TlsIdentity server;
    server.key = newKey();
    server.certificate = newCertificate(dnsNames.empty() ? ipAddresses.front() : dnsNames.front(), server.key.get());
    X509* cert = server.certificate.get();
    X509* issuer = identity_.certificate.get();
    check(X509_set_issuer_name(cert, X509_get_subject_name(issuer)) == 1, "issuer");
    std::string names;
    for (const auto& dns : dnsNames) names += (names.empty() ? "DNS:" : ",DNS:") + dns;
    for (const auto& ip : ipAddresses) names += (names.empty() ? "IP:" : ",IP:") + ip;
    addExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, issuer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
    addExtension(cert, issuer, NID_subject_alt_name, names);
    addExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
    check(X509_sign(cert, identity_.key.get(), EVP_sha256()) > 0, "signing");
    return server;
}

}  // namespace zelvio::testing
