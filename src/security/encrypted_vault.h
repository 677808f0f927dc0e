#pragma once
// The vault file: the whole VaultContents as compact JSON, sealed with AES-256-GCM under the
// master key of the secure store. Layout: "ZLV1" | nonce (12) | ciphertext | tag (16).
//
// Several processes write one vault (the app and zelvio-cli): every write holds the lock file beside
// it and starts from the file as it is at that moment. Readers take no lock; a rename puts each new
// file in place whole.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "core/vault_contents.h"
#include "crypto/aes_gcm.h"
#include "platform/files.h"
#include "security/os_vault_key_store.h"

namespace zelvio {

class SecureStore;

// A change to the vault document, given the contents stored at the moment it runs.
using VaultEdit = std::function<VaultContents(VaultContents stored)>;

inline constexpr std::chrono::milliseconds kVaultLockPatience{5000};

// The app's own directory is created and kept private; one the user named is created when missing and otherwise
// used as it is, never changed, and refused when other users can write it (prepareNamedDirectory).
enum class VaultDirectory { appOwn, named };

struct VaultFileSettings {
    // How long a writer waits for another process's write before giving up with "The vault is busy…".
    std::chrono::milliseconds lockPatience = kVaultLockPatience;
    FileOperations* operations = &systemFileOperations();
    VaultDirectory directory = VaultDirectory::appOwn;
};

class EncryptedVault {
public:
    EncryptedVault(std::filesystem::path file, std::shared_ptr<VaultKeyStore> keyStore,
                   VaultFileSettings settings = {});

    // "vault.zlv" in `directory` (created private if missing), with its key in the secure store.
    static EncryptedVault inDirectory(const std::filesystem::path& directory, std::shared_ptr<SecureStore> store);
    // "vault.zlv" in a directory the user named (VaultDirectory::named), with its key in the secure store.
    static EncryptedVault inNamedDirectory(const std::filesystem::path& directory, std::shared_ptr<SecureStore> store);
    // The app's own vault in its data directory.
    static EncryptedVault platform(std::shared_ptr<SecureStore> store);

    const std::filesystem::path& file() const { return file_; }
    std::filesystem::path lockFile() const;

    // The empty vault when there is no file yet (no key is read or made then).
    VaultContents loadContents() const;
    // Under the lock: reads the file as it is now, applies `edit` and writes the result, which it returns. Fails
    // wherever loading fails, so an edit never starts from a vault it could not read.
    VaultContents commit(const VaultEdit& edit) const;
    // Under the lock: replaces the file with exactly `contents` without reading it; makes a master key first when
    // the store has none (the old file is unreadable then anyway).
    void saveContents(const VaultContents& contents) const;
    std::vector<AuthAccount> load() const;
    // Rewrites the accounts and keeps the logins stored in the file.
    void save(const std::vector<AuthAccount>& accounts) const;

    static Bytes seal(ByteView plaintext, AesKeyView key);
    static SecretBytes open(ByteView sealed, AesKeyView key);

private:
    void prepareDirectory() const;
    FileLock lock() const;
    void write(const VaultContents& contents) const;

    std::filesystem::path file_;
    std::shared_ptr<VaultKeyStore> keyStore_;
    VaultFileSettings settings_;
};

}  // namespace zelvio
