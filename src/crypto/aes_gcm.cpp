/*
 * Encrypts and decrypts whole buffers with AES-256-GCM through OpenSSL's EVP calls. Both
 * directions share the same opening steps, key and nonce first and then associated data, and
 * differ in how they finish: encryption reads the tag out after finalising, decryption puts the
 * expected tag in before it. The caller supplies the nonce, which must not repeat under the same
 * key, since GCM loses both secrecy and authenticity when it does.
 */
#include "crypto/aes_gcm.h"

#include <algorithm>
#include <climits>

#include "crypto/openssl_support.h"

namespace zelvio {
namespace {

// EVP takes int lengths; a longer input must not be silently cut.
int evpLength(std::size_t size) {
    if (size > INT_MAX) throw ArgumentError("AES-GCM input longer than 2^31-1 bytes");
    return static_cast<int>(size);
}

detail::CipherContext startGcm(bool encrypt, AesKeyView key, std::span<const std::uint8_t, kGcmNonceSize> nonce,
                               ByteView associatedData) {
    detail::CipherContext context(EVP_CIPHER_CTX_new());
    if (!context) detail::throwOpenSslFailure("AES-GCM context allocation failed");
    // A 12-byte nonce is GCM's default IV length, so no length control is needed.
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) != 1) {
        detail::throwOpenSslFailure("AES-GCM initialisation failed");
    }
    int ignored = 0;
    // A null output buffer tells EVP that the input is associated data, authenticated but not
    // encrypted. It has to go in before any message bytes.
    if (!associatedData.empty() && EVP_CipherUpdate(context.get(), nullptr, &ignored, associatedData.data(),
                                                    evpLength(associatedData.size())) != 1) {
        detail::throwOpenSslFailure("AES-GCM associated data failed");
    }
    return context;
}

// Returns the number of bytes written.
int cipherUpdate(EVP_CIPHER_CTX* context, std::uint8_t* out, ByteView in) {
    int written = 0;
    // Empty input skips the call, since its data pointer may be null; zero bytes written is then
    // the right answer.
    if (!in.empty() && EVP_CipherUpdate(context, out, &written, in.data(), evpLength(in.size())) != 1) {
        detail::throwOpenSslFailure("AES-GCM update failed");
    }
    return written;
}

}  // namespace

GcmSealed aesGcmEncrypt(AesKeyView key, std::span<const std::uint8_t, kGcmNonceSize> nonce, ByteView plaintext,
                        ByteView associatedData) {
    const auto context = startGcm(true, key, nonce, associatedData);
    // GCM works as a stream mode, so the ciphertext needs no room for padding.
    GcmSealed sealed{Bytes(plaintext.size()), {}};
    const int written = cipherUpdate(context.get(), sealed.ciphertext.data(), plaintext);
    int finalBytes = 0;
    // Finalising writes no further bytes in GCM but completes the tag, which can be read only
    // afterwards; the short-circuit keeps that order.
    if (EVP_EncryptFinal_ex(context.get(), sealed.ciphertext.data() + written, &finalBytes) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, sealed.tag.data()) != 1) {
        detail::throwOpenSslFailure("AES-GCM encryption failed");
    }
    return sealed;
}

SecretBytes aesGcmDecrypt(AesKeyView key, std::span<const std::uint8_t, kGcmNonceSize> nonce, ByteView ciphertext,
                          std::span<const std::uint8_t, kGcmTagSize> tag, ByteView associatedData) {
    const auto context = startGcm(false, key, nonce, associatedData);
    SecretBytes plaintext(ciphertext.size());
    const int written = cipherUpdate(context.get(), plaintext.data(), ciphertext);
    // The control call takes a mutable buffer.
    GcmTag expected;
    std::copy(tag.begin(), tag.end(), expected.begin());
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, expected.data()) != 1) {
        detail::throwOpenSslFailure("AES-GCM tag setup failed");
    }
    int finalBytes = 0;
    // The tag is compared here, so the plaintext must not leave this function before this call
    // returns 1. A mismatch gets its own exception type, apart from the OpenSSL setup failures
    // above.
    if (EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &finalBytes) != 1) {
        // The unverified plaintext is wiped when the vector is destroyed on the way out.
        ERR_clear_error();
        throw AuthenticationError("Message authentication failed");
    }
    return plaintext;
}

}  // namespace zelvio
