#pragma once
// Keeps the vault's 256-bit master key in the system's secure store, never on disk.

#include <memory>
#include <optional>

#include "base/bytes.h"

namespace zelvio {

class SecureStore;

inline constexpr const char* kVaultMasterKeyEntry = "zelvio_vault_master_key_v1";
inline constexpr std::size_t kVaultKeySize = 32;

class VaultKeyStore {
public:
    virtual ~VaultKeyStore() = default;
    // Nothing when no key is stored.
    virtual std::optional<SecretBytes> readKey() = 0;
    virtual void writeKey(ByteView key) = 0;
};

class OsVaultKeyStore final : public VaultKeyStore {
public:
    explicit OsVaultKeyStore(std::shared_ptr<SecureStore> store) : store_(std::move(store)) {}
    // Raises StateError "Invalid OS vault key" for a stored key that is not 32 bytes.
    std::optional<SecretBytes> readKey() override;
    // Raises ArgumentError "Vault key must be 256 bits" for a key that is not 32 bytes.
    void writeKey(ByteView key) override;

private:
    std::shared_ptr<SecureStore> store_;
};

}  // namespace zelvio
