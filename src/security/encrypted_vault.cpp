#include "security/encrypted_vault.h"

#include <algorithm>
#include <system_error>

#include "base/errors.h"
#include "core/json.h"
#include "crypto/random.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zelvio {
namespace {

constexpr std::uint8_t kMagic[4] = {0x5A, 0x4C, 0x56, 0x31};  // "ZLV1"
constexpr std::size_t kHeaderSize = sizeof kMagic + kGcmNonceSize;
constexpr const char* kVaultFileName = "vault.zlv";

bool fileExists(const std::filesystem::path& file) {
    std::error_code error;
    const bool exists = std::filesystem::exists(file, error);
    if (error)
        throw FileSystemError("Cannot stat file, path = '" + file.string() + "' (OS Error: " + error.message() + ")");
    return exists;
}

// A key store is only trusted this far: anything but 256 bits never reaches the cipher.
AesKeyView aesKey(const SecretBytes& key) {
    if (key.size() != kAesKeySize) throw ArgumentError("Vault key must be 256 bits");
    return AesKeyView(key.data(), kAesKeySize);
}

}  // namespace

EncryptedVault::EncryptedVault(std::filesystem::path file, std::shared_ptr<VaultKeyStore> keyStore,
                               VaultFileSettings settings)
    : file_(std::move(file)), keyStore_(std::move(keyStore)), settings_(settings) {}

EncryptedVault EncryptedVault::inDirectory(const std::filesystem::path& directory, std::shared_ptr<SecureStore> store) {
    createPrivateDirectory(directory);
    return EncryptedVault(directory / kVaultFileName, std::make_shared<OsVaultKeyStore>(std::move(store)));
}

EncryptedVault EncryptedVault::inNamedDirectory(const std::filesystem::path& directory,
                                                std::shared_ptr<SecureStore> store) {
    prepareNamedDirectory(directory);
    return EncryptedVault(directory / kVaultFileName, std::make_shared<OsVaultKeyStore>(std::move(store)),
                          {.directory = VaultDirectory::named});
}

EncryptedVault EncryptedVault::platform(std::shared_ptr<SecureStore> store) {
    return inDirectory(appDataDirectory(), std::move(store));
}

VaultContents EncryptedVault::loadContents() const {
    if (!fileExists(file_)) return {};
    const std::optional<SecretBytes> key = keyStore_->readKey();
    if (!key) throw StateError("Encrypted vault exists but its OS-protected key is unavailable");
    const SecretBytes plaintext = open(readWholeFile(file_), aesKey(*key));
    return VaultContents::parse(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
}

std::filesystem::path EncryptedVault::lockFile() const {
    std::filesystem::path lock = file_;
    lock += ".lock";
    return lock;
}

void EncryptedVault::prepareDirectory() const {
    if (settings_.directory == VaultDirectory::named) {
        prepareNamedDirectory(file_.parent_path());
    } else {
        createPrivateDirectory(file_.parent_path());
    }
}

FileLock EncryptedVault::lock() const {
    prepareDirectory();
    std::optional<FileLock> lock = FileLock::acquire(lockFile(), settings_.lockPatience);
    if (!lock) throw StateError("The vault is busy: another Zelvio process is changing it. Try again.");
    // No writer is active now, so any temporary file is what an interrupted one left behind.
    removeLeftoverTemporaries(file_);
    return std::move(*lock);
}

VaultContents EncryptedVault::commit(const VaultEdit& edit) const {
    const FileLock held = lock();
    VaultContents contents = edit(loadContents());
    write(contents);
    return contents;
}

void EncryptedVault::saveContents(const VaultContents& contents) const {
    const FileLock held = lock();
    write(contents);
}

void EncryptedVault::write(const VaultContents& contents) const {
    std::optional<SecretBytes> key = keyStore_->readKey();
    if (!key) {
        // The only place a master key is born: the first write, or a write after the key was lost. A store that is
        // locked or unreachable raises instead, so it never gets here.
        key = randomSecret(kVaultKeySize);
        keyStore_->writeKey(*key);
    }
    const SecretString plaintext = dumpSecretJson(contents.toJson());
    const Bytes sealed = seal(asBytes(plaintext), aesKey(*key));
    replaceFileDurably(file_, sealed, *settings_.operations);
}

std::vector<AuthAccount> EncryptedVault::load() const {
    return loadContents().accounts;
}

void EncryptedVault::save(const std::vector<AuthAccount>& accounts) const {
    commit([&accounts](VaultContents stored) {
        stored.accounts = accounts;
        return stored;
    });
}

Bytes EncryptedVault::seal(ByteView plaintext, AesKeyView key) {
    GcmNonce nonce;
    fillRandom(nonce);
    const GcmSealed encrypted = aesGcmEncrypt(key, nonce, plaintext);
    Bytes sealed;
    sealed.reserve(kHeaderSize + encrypted.ciphertext.size() + kGcmTagSize);
    sealed.insert(sealed.end(), std::begin(kMagic), std::end(kMagic));
    sealed.insert(sealed.end(), nonce.begin(), nonce.end());
    sealed.insert(sealed.end(), encrypted.ciphertext.begin(), encrypted.ciphertext.end());
    sealed.insert(sealed.end(), encrypted.tag.begin(), encrypted.tag.end());
    return sealed;
}

SecretBytes EncryptedVault::open(ByteView sealed, AesKeyView key) {
    if (sealed.size() <= kHeaderSize + kGcmTagSize) throw FormatError("Invalid encrypted vault");
    std::uint8_t difference = 0;  // every magic byte is compared, whatever the first mismatch
    for (std::size_t i = 0; i < sizeof kMagic; ++i) difference |= sealed[i] ^ kMagic[i];
    if (difference != 0) throw FormatError("Invalid encrypted vault");
    const auto nonce = sealed.subspan<sizeof kMagic, kGcmNonceSize>();
    const ByteView ciphertext = sealed.subspan(kHeaderSize, sealed.size() - kHeaderSize - kGcmTagSize);
    const auto tag = sealed.last<kGcmTagSize>();
    return aesGcmDecrypt(key, nonce, ciphertext, tag);
}

}  // namespace zelvio
