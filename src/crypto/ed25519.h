/*
 * Declares one-shot Ed25519 key derivation, signing and verification over fixed-extent spans, so a
 * fixed-size array of the wrong length does not compile.
 */
#pragma once
// Ed25519 (RFC 8032) with keys made from a 32-byte seed.

#include <array>
#include <span>

#include "base/bytes.h"

namespace zelvio {

inline constexpr std::size_t kEd25519SeedSize = 32;
inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

using Ed25519SeedView = std::span<const std::uint8_t, kEd25519SeedSize>;
using Ed25519PublicKey = std::array<std::uint8_t, kEd25519PublicKeySize>;
using Ed25519Signature = std::array<std::uint8_t, kEd25519SignatureSize>;

Ed25519PublicKey ed25519PublicKey(Ed25519SeedView seed);
Ed25519Signature ed25519Sign(Ed25519SeedView seed, ByteView message);
// The verdict comes back as the return value, so nodiscard warns a caller that drops it and would
// carry on unverified.
[[nodiscard]] bool ed25519Verify(std::span<const std::uint8_t, kEd25519PublicKeySize> publicKey, ByteView message,
                                 std::span<const std::uint8_t, kEd25519SignatureSize> signature);

}  // namespace zelvio
