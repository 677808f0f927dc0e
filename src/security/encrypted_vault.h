#pragma once
// The vault file: the whole VaultContents as compact JSON, sealed with AES-256-GCM under the
// master key of the secure store. Layout: "ZLV1" | nonce (12) | ciphertext | tag (16).
//
// No lock inside: writes share one temporary file, so callers must never let two overlap.

#include <filesystem>
#include <memory>
#include <vector>

#include "base/bytes.h"
#include "core/vault_contents.h"
#include "crypto/aes_gcm.h"
#include "security/os_vault_key_store.h"

namespace zelvio {

class SecureStore;

class EncryptedVault {
public:
    EncryptedVault(std::filesystem::path file, std::shared_ptr<VaultKeyStore> keyStore);

    // "vault.zlv" in `directory` (created if missing), with its key in the secure store.
    static EncryptedVault inDirectory(const std::filesystem::path& directory, std::shared_ptr<SecureStore> store);
    // The app's own vault in its data directory.
    static EncryptedVault platform(std::shared_ptr<SecureStore> store);

    const std::filesystem::path& file() const { return file_; }

    // The empty vault when there is no file yet (no key is read or made then).
    VaultContents loadContents() const;
    // Replaces the file with exactly `contents`; makes a master key first when the store has none.
    void saveContents(const VaultContents& contents) const;
    std::vector<AuthAccount> load() const;
    // Rewrites the accounts and keeps the logins stored in the file.
    void save(const std::vector<AuthAccount>& accounts) const;

    static Bytes seal(ByteView plaintext, AesKeyView key);
    static SecretBytes open(ByteView sealed, AesKeyView key);

private:
    std::filesystem::path file_;
    std::shared_ptr<VaultKeyStore> keyStore_;
};

}  // namespace zelvio
