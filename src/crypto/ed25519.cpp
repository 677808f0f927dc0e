/*
 * Derives public keys, signs and verifies with Ed25519 on top of OpenSSL's EVP interface. Deriving
 * and signing both start from the raw seed, and each call builds its own key handle, so no key
 * state is shared between calls. Failures in setup or signing raise an error, whereas a signature
 * that does not verify is an ordinary false result.
 */
#include "crypto/ed25519.h"

#include "crypto/openssl_support.h"

namespace zelvio {
namespace {

// OpenSSL expands the seed itself and wipes the expanded key when the handle is freed.
detail::KeyHandle privateKeyFrom(Ed25519SeedView seed) {
    detail::KeyHandle key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
    if (!key) detail::throwOpenSslFailure("Ed25519 private key setup failed");
    return key;
}

detail::DigestContext newDigestContext() {
    detail::DigestContext context(EVP_MD_CTX_new());
    if (!context) detail::throwOpenSslFailure("Ed25519 context allocation failed");
    return context;
}

}  // namespace

Ed25519PublicKey ed25519PublicKey(Ed25519SeedView seed) {
    const auto key = privateKeyFrom(seed);
    Ed25519PublicKey publicKey{};
    // Goes in as the buffer's capacity and comes back as the size written, hence the check after
    // the call.
    std::size_t length = publicKey.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) != 1 || length != publicKey.size()) {
        detail::throwOpenSslFailure("Ed25519 public key extraction failed");
    }
    return publicKey;
}

Ed25519Signature ed25519Sign(Ed25519SeedView seed, ByteView message) {
    const auto key = privateKeyFrom(seed);
    // OpenSSL offers Ed25519 only as a one-shot operation: the whole message goes into a single
    // call, with no incremental updates.
    const auto context = newDigestContext();
    Ed25519Signature signature{};
    std::size_t length = signature.size();
    // Ed25519 hashes internally, so no digest is named.
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != signature.size()) {
        detail::throwOpenSslFailure("Ed25519 signing failed");
    }
    return signature;
}

bool ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeySize> publicKey, ByteView message,
                   std::span<const std::uint8_t, kEd25519SignatureSize> signature) {
    const detail::KeyHandle key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    // Failing to build the handle raises instead of returning false, so callers can tell it from a
    // refused signature.
    if (!key) detail::throwOpenSslFailure("Ed25519 public key setup failed");
    const auto context = newDigestContext();
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        detail::throwOpenSslFailure("Ed25519 verification setup failed");
    }
    // Anything but 1 is a refusal: a bad signature, a key that does not decode, a non-canonical S.
    const bool valid =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
    // A refusal can leave entries in OpenSSL's per-thread error queue, where a later, unrelated
    // failure could pick them up.
    if (!valid) ERR_clear_error();
    return valid;
}

}  // namespace zelvio
