/*
 * Seals a snapshot under a six-digit PIN and opens it again. Sealing draws a salt and a nonce,
 * stretches the PIN into an AES key and lays out the parts in one buffer, with the salt and nonce
 * in the clear so the receiver can repeat the derivation. Opening checks the framing, derives the
 * key from the embedded salt and lets AES-GCM decide whether the PIN and the bytes are right.
 */
#include "device_link/device_link_crypto.h"

#include <algorithm>

#include "base/errors.h"
#include "crypto/aes_gcm.h"
#include "crypto/pbkdf2.h"
#include "crypto/random.h"

namespace zelvio {
namespace {

constexpr std::uint8_t kEnvelopeVersion = 1;
// The salt fills bytes 1 to 16, the nonce 17 to 28, and the ciphertext starts at 29; changing a
// size moves what follows and breaks envelopes already sealed.
constexpr std::size_t kNonceOffset = 1 + DeviceLinkCrypto::kSaltSize;
constexpr std::size_t kCiphertextOffset = kNonceOffset + kGcmNonceSize;
// The largest multiple of 10 a byte reaches: draws above it are redrawn, so every digit is equally likely.
constexpr unsigned kUnbiasedByteLimit = 250;

void requireFraming(ByteView envelope) {
    // The length is tested first, so an empty envelope is refused before its first byte is read.
    if (envelope.size() < DeviceLinkCrypto::kMinEnvelopeSize || envelope[0] != kEnvelopeVersion) {
        throw FormatError("Unsupported device-link envelope");
    }
}

}  // namespace

Bytes DeviceLinkCrypto::randomBytes(std::size_t count) {
    // The qualifier is needed: inside the class the plain name finds this member, which would call
    // itself forever.
    return zelvio::randomBytes(count);
}

SecretString DeviceLinkCrypto::randomPin() {
    SecretString pin;
    SecretBytes draw(1);
    while (pin.size() < kPinLength) {
        fillRandom(draw);
        // A draw of 137 gives the digit 7, while 250 to 255 add nothing and the loop draws again;
        // without that, 0 to 5 would come up more often.
        if (draw[0] < kUnbiasedByteLimit) pin.push_back(static_cast<char>('0' + draw[0] % 10));
    }
    return pin;
}

void DeviceLinkCrypto::requirePin(std::string_view pin) {
    if (pin.size() != kPinLength || !std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        throw ArgumentError("Device-link PIN must be exactly 6 digits");
    }
}

SecretBytes DeviceLinkCrypto::deriveKey(std::string_view pin, ByteView salt) {
    // Checked here as well, so seal and open reject a malformed PIN before the costly derivation.
    requirePin(pin);
    return pbkdf2HmacSha256(asBytes(pin), salt, kIterations, kAesKeySize);
}

Bytes DeviceLinkCrypto::seal(ByteView plain, std::string_view pin) {
    // An empty snapshot would make a 45-byte envelope, one short of the minimum that open accepts.
    if (plain.empty()) throw ArgumentError("Device-link snapshot is empty");
    const Bytes salt = randomBytes(kSaltSize);
    GcmNonce nonce;
    fillRandom(nonce);
    const SecretBytes key = deriveKey(pin, salt);
    const GcmSealed sealed = aesGcmEncrypt(AesKeyView(key.data(), kAesKeySize), nonce, plain);

    Bytes envelope;
    envelope.reserve(kCiphertextOffset + sealed.ciphertext.size() + kGcmTagSize);
    envelope.push_back(kEnvelopeVersion);
    envelope.insert(envelope.end(), salt.begin(), salt.end());
    envelope.insert(envelope.end(), nonce.begin(), nonce.end());
    envelope.insert(envelope.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    envelope.insert(envelope.end(), sealed.tag.begin(), sealed.tag.end());
    return envelope;
}

SecretBytes DeviceLinkCrypto::open(ByteView envelope, std::string_view pin) {
    requireFraming(envelope);
    return openWithKey(envelope, deriveKey(pin, envelope.subspan(1, kSaltSize)));
}

SecretBytes DeviceLinkCrypto::openWithKey(ByteView envelope, const SecretBytes& key) {
    // Repeated because callers can come here directly; it also keeps the subtraction below from
    // wrapping.
    requireFraming(envelope);
    if (key.size() != kAesKeySize) throw ArgumentError("A device-link key must be 32 bytes");
    const auto nonce = envelope.subspan<kNonceOffset, kGcmNonceSize>();
    // The ciphertext is what lies between the nonce and the tag: a 46-byte envelope leaves 46 - 29
    // - 16 = 1 byte.
    const ByteView ciphertext = envelope.subspan(kCiphertextOffset, envelope.size() - kCiphertextOffset - kGcmTagSize);
    const auto tag = envelope.last<kGcmTagSize>();
    try {
        return aesGcmDecrypt(AesKeyView(key.data(), kAesKeySize), nonce, ciphertext, tag);
    } catch (const AuthenticationError&) {
        // GCM fails the same way for a wrong key and for altered data, so the message has to name
        // both.
        throw FormatError("Wrong PIN or damaged device-link data");
    }
}

}  // namespace zelvio
