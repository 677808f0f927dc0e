#include "security/encrypted_export.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/text.h"
#include "core/json.h"
#include "core/vault_document.h"
#include "crypto/aes_gcm.h"
#include "crypto/argon2id.h"
#include "crypto/pbkdf2.h"
#include "crypto/random.h"

namespace zelvio {
namespace {

constexpr std::uint8_t kMagic[4] = {0x5A, 0x4C, 0x58, 0x32};        // "ZLX2"
constexpr std::uint8_t kLegacyMagic[4] = {0x5A, 0x4C, 0x58, 0x31};  // "ZLX1"
constexpr std::size_t kHeaderSize = sizeof kMagic + kExportSaltSize + kGcmNonceSize;
constexpr Argon2idParams kArgon2idParams{.memoryKiB = 19456, .iterations = 2, .parallelism = 1};
constexpr std::uint32_t kPbkdf2Iterations = 250000;

ByteView passwordBytes(const SecretString& passphrase) {
    return asBytes(std::string_view(passphrase.data(), passphrase.size()));
}

// Every byte is compared, whatever the first mismatch.
bool magicIs(ByteView file, const std::uint8_t (&magic)[4]) {
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < sizeof magic; ++i) difference |= file[i] ^ magic[i];
    return difference == 0;
}

// What a UTF-16 string of this text would hold: one unit per code point, two beyond the BMP (four-byte sequences).
std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<std::uint8_t>(c);
        if ((byte & 0xC0) == 0x80) continue;
        units += (byte >= 0xF0) ? 2 : 1;
    }
    return units;
}

AesKeyView aesKey(const SecretBytes& key) {
    return AesKeyView(key.data(), kAesKeySize);
}

}  // namespace

void EncryptedExport::validatePassphrase(const SecretString& passphrase) {
    const std::string_view trimmed = trimWhitespace(std::string_view(passphrase.data(), passphrase.size()));
    if (utf16Length(trimmed) < kExportMinPassphraseLength)
        throw ArgumentError("Recovery passphrase must contain at least 12 characters");
}

SecretBytes EncryptedExport::derive(const SecretString& passphrase, ByteView salt) {
    return argon2id(passwordBytes(passphrase), salt, kArgon2idParams, kAesKeySize);
}

SecretBytes EncryptedExport::deriveLegacy(const SecretString& passphrase, ByteView salt) {
    return pbkdf2HmacSha256(passwordBytes(passphrase), salt, kPbkdf2Iterations, kAesKeySize);
}

Bytes EncryptedExport::seal(const std::vector<AuthAccount>& accounts, const SecretString& passphrase,
                            const std::vector<LoginItem>& logins) {
    return sealContents(VaultContents{.accounts = accounts, .logins = logins}, passphrase);
}

Bytes EncryptedExport::sealContents(const VaultContents& contents, const SecretString& passphrase) {
    validatePassphrase(passphrase);
    const Bytes salt = randomBytes(kExportSaltSize);
    GcmNonce nonce;
    fillRandom(nonce);
    const SecretBytes key = derive(passphrase, salt);
    const SecretString plaintext = dumpSecretJson(contents.toJson());
    const GcmSealed encrypted = aesGcmEncrypt(aesKey(key), nonce, asBytes(plaintext));
    Bytes sealed;
    sealed.reserve(kHeaderSize + encrypted.ciphertext.size() + kGcmTagSize);
    sealed.insert(sealed.end(), std::begin(kMagic), std::end(kMagic));
    sealed.insert(sealed.end(), salt.begin(), salt.end());
    sealed.insert(sealed.end(), nonce.begin(), nonce.end());
    sealed.insert(sealed.end(), encrypted.ciphertext.begin(), encrypted.ciphertext.end());
    sealed.insert(sealed.end(), encrypted.tag.begin(), encrypted.tag.end());
    return sealed;
}

VaultContents EncryptedExport::openContents(ByteView bytes, const SecretString& passphrase) {
    validatePassphrase(passphrase);
    if (bytes.size() <= kHeaderSize + kGcmTagSize) throw FormatError("Invalid Zelvio export");
    const bool current = magicIs(bytes, kMagic);
    const bool legacy = magicIs(bytes, kLegacyMagic);
    if (!current && !legacy) throw FormatError("Invalid Zelvio export");

    const ByteView salt = bytes.subspan(sizeof kMagic, kExportSaltSize);
    const auto nonce = bytes.subspan<sizeof kMagic + kExportSaltSize, kGcmNonceSize>();
    const ByteView ciphertext = bytes.subspan(kHeaderSize, bytes.size() - kHeaderSize - kGcmTagSize);
    const auto tag = bytes.last<kGcmTagSize>();
    const SecretBytes plaintext = [&] {
        const SecretBytes key = current ? derive(passphrase, salt) : deriveLegacy(passphrase, salt);
        return aesGcmDecrypt(aesKey(key), nonce, ciphertext, tag);
    }();

    Json document =
        parseJsonDocument(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    try {
        const Json* version = document.is_object() ? findMember(document, "v") : nullptr;
        const Json* accounts = document.is_object() ? findMember(document, "accounts") : nullptr;
        // Checked here so that a newer document says "export", not the vault's own version message.
        if (!vault_document::isReadableVersion(version) || accounts == nullptr || !accounts->is_array())
            throw FormatError("Invalid Zelvio export contents");
        VaultContents contents = VaultContents::fromJson(document);
        wipeJsonStrings(document);
        return contents;
    } catch (...) {
        wipeJsonStrings(document);
        throw;
    }
}

namespace {

std::string countsSummary(const char* done, const VaultContents& contents) {
    std::string text = done + std::to_string(contents.accounts.size()) + " accounts";
    if (!contents.logins.empty()) text += ", " + std::to_string(contents.logins.size()) + " passwords";
    return text;
}

}  // namespace

std::string importedSummary(const VaultContents& contents) {
    return countsSummary("Imported ", contents);
}

std::string restoredSummary(const VaultContents& contents) {
    return countsSummary("Restored ", contents);
}

}  // namespace zelvio
