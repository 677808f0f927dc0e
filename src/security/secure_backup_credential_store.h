#pragma once
// The backup credentials in the system's secure store: the active pair, and the pair of a token rotation in
// progress (kept until the rotation is known to have completed). Blocking like the store itself. Every failure of
// the store passes through unchanged; a locked store raises SecureStoreLockedError, never reads as absent.

#include <optional>
#include <string>

#include "security/backup_credentials.h"

namespace zelvio {

class SecureStore;

inline constexpr const char* kBackupVaultIdEntry = "zelvio_backup_vault_id_v1";
inline constexpr const char* kBackupTokenEntry = "zelvio_backup_token_v1";
inline constexpr const char* kBackupPendingVaultIdEntry = "zelvio_backup_pending_vault_id_v1";
inline constexpr const char* kBackupPendingTokenEntry = "zelvio_backup_pending_token_v1";

class SecureBackupCredentialStore {
public:
    explicit SecureBackupCredentialStore(SecureStore& store) : store_(store) {}

    // Both entries from one read of the whole store; nothing when either is missing.
    std::optional<BackupCredentials> read();
    // The vault identifier first, then the token.
    void write(const BackupCredentials& credentials);
    // Both active entries (vault identifier first), then the pending ones.
    void clear();

    std::optional<BackupCredentials> readPendingRotation();
    void writePendingRotation(const BackupCredentials& credentials);
    void clearPendingRotation();

private:
    std::optional<BackupCredentials> readPair(const std::string& vaultIdKey, const std::string& tokenKey);
    void writePair(const std::string& vaultIdKey, const std::string& tokenKey, const BackupCredentials& credentials);
    void removePair(const std::string& vaultIdKey, const std::string& tokenKey);

    SecureStore& store_;
};

}  // namespace zelvio
