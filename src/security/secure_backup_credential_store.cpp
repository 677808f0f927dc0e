#include "security/secure_backup_credential_store.h"

#include <map>

#include "base/bytes.h"
#include "platform/secure_store.h"

namespace zelvio {

std::optional<BackupCredentials> SecureBackupCredentialStore::read() {
    return readPair(kBackupVaultIdEntry, kBackupTokenEntry);
}

void SecureBackupCredentialStore::write(const BackupCredentials& credentials) {
    writePair(kBackupVaultIdEntry, kBackupTokenEntry, credentials);
}

void SecureBackupCredentialStore::clear() {
    removePair(kBackupVaultIdEntry, kBackupTokenEntry);
    clearPendingRotation();
}

std::optional<BackupCredentials> SecureBackupCredentialStore::readPendingRotation() {
    return readPair(kBackupPendingVaultIdEntry, kBackupPendingTokenEntry);
}

void SecureBackupCredentialStore::writePendingRotation(const BackupCredentials& credentials) {
    writePair(kBackupPendingVaultIdEntry, kBackupPendingTokenEntry, credentials);
}

void SecureBackupCredentialStore::clearPendingRotation() {
    removePair(kBackupPendingVaultIdEntry, kBackupPendingTokenEntry);
}

// The whole store comes back, the other secrets in it too: every value is wiped before it is let go.
std::optional<BackupCredentials> SecureBackupCredentialStore::readPair(const std::string& vaultIdKey,
                                                                       const std::string& tokenKey) {
    std::map<std::string, std::string> entries = store_.readAll();
    std::optional<BackupCredentials> credentials;
    const auto vaultId = entries.find(vaultIdKey);
    const auto token = entries.find(tokenKey);
    if (vaultId != entries.end() && token != entries.end()) {
        credentials.emplace(
            BackupCredentials{vaultId->second, SecretString(token->second.begin(), token->second.end())});
    }
    for (auto& [key, value] : entries) wipeString(value);
    return credentials;
}

void SecureBackupCredentialStore::writePair(const std::string& vaultIdKey, const std::string& tokenKey,
                                            const BackupCredentials& credentials) {
    store_.write(vaultIdKey, credentials.vaultId);
    std::string token(credentials.token.begin(), credentials.token.end());
    try {
        store_.write(tokenKey, token);
    } catch (...) {
        wipeString(token);
        throw;
    }
    wipeString(token);
}

void SecureBackupCredentialStore::removePair(const std::string& vaultIdKey, const std::string& tokenKey) {
    store_.remove(vaultIdKey);
    store_.remove(tokenKey);
}

}  // namespace zelvio
