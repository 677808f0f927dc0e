#pragma once
// AES-256-GCM with a 12-byte nonce and a 16-byte tag.

#include <array>
#include <cstddef>
#include <span>

#include "base/bytes.h"

namespace zelvio {

inline constexpr std::size_t kAesKeySize = 32;
inline constexpr std::size_t kGcmNonceSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

using AesKeyView = std::span<const std::uint8_t, kAesKeySize>;
using GcmNonce = std::array<std::uint8_t, kGcmNonceSize>;
using GcmTag = std::array<std::uint8_t, kGcmTagSize>;

struct GcmSealed {
    Bytes ciphertext;  // same length as the plaintext
    GcmTag tag;
};

GcmSealed aesGcmEncrypt(AesKeyView key, std::span<const std::uint8_t, kGcmNonceSize> nonce, ByteView plaintext,
                        ByteView associatedData = {});

// Raises AuthenticationError when the tag does not verify; no plaintext is returned then.
SecretBytes aesGcmDecrypt(AesKeyView key, std::span<const std::uint8_t, kGcmNonceSize> nonce, ByteView ciphertext,
                          std::span<const std::uint8_t, kGcmTagSize> tag, ByteView associatedData = {});

}  // namespace zelvio
