#pragma once
// The PIN that seals a device-link snapshot and the envelope it is sealed in:
//   version 1 (1 byte) | PBKDF2 salt (16) | AES-GCM nonce (12) | ciphertext (as long as the snapshot) | tag (16)
// The key is PBKDF2-HMAC-SHA256 of the six PIN digits over the salt; no associated data.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/bytes.h"

namespace zelvio {

class DeviceLinkCrypto {
public:
    static constexpr std::size_t kPinLength = 6;
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::uint32_t kIterations = 200'000;
    // The version byte, salt, nonce, one byte of ciphertext and the tag.
    static constexpr std::size_t kMinEnvelopeSize = 46;

    // From the secure random source.
    static Bytes randomBytes(std::size_t count);
    // Six digits, each uniform over 0-9.
    static SecretString randomPin();
    // ArgumentError "Device-link PIN must be exactly 6 digits" unless `pin` is six ASCII digits.
    static void requirePin(std::string_view pin);
    static SecretBytes deriveKey(std::string_view pin, ByteView salt);
    // Fresh salt and nonce each time. Empty `plain` raises ArgumentError.
    static Bytes seal(ByteView plain, std::string_view pin);
    // FormatError "Unsupported device-link envelope" for a short envelope or another version; a PIN of the wrong
    // form raises requirePin's error; any other failure, wrong PIN or altered bytes alike, FormatError "Wrong PIN
    // or damaged device-link data".
    static SecretBytes open(ByteView envelope, std::string_view pin);
    // open() with the key already derived from the envelope's salt.
    static SecretBytes openWithKey(ByteView envelope, const SecretBytes& key);
};

}  // namespace zelvio
