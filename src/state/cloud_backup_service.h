#pragma once
// The cloud backup as the backup page drives it: CloudBackup over HTTPS and the secure store in the app, answers
// from memory in the screenshots. Each call blocks; the page makes them on a worker, one at a time.

#include <memory>
#include <optional>
#include <string_view>

#include "security/cloud_backup.h"

namespace zelvio {

class CloudBackupService {
public:
    virtual ~CloudBackupService() = default;

    virtual CloudBackupState load() = 0;
    // The active credentials in the store, asked for on their own after a load failed.
    virtual std::optional<BackupCredentials> storedCredentials() = 0;
    virtual BackupCredentials createKit() = 0;
    virtual BackupCredentials openKit(std::string_view kitText) = 0;
    virtual SecretString recoveryKit(const BackupCredentials& credentials) const = 0;
    virtual BackupEnvelope upload(const BackupCredentials& credentials, const std::optional<BackupEnvelope>& current,
                                  const VaultContents& contents, const SecretString& passphrase) = 0;
    virtual std::optional<BackupEnvelope> download(const BackupCredentials& credentials) = 0;
    virtual CloudBackupState rotate(const BackupCredentials& active, const BackupEnvelope& envelope) = 0;
    virtual void remove(const BackupCredentials& credentials, const std::optional<BackupEnvelope>& envelope) = 0;
    // Ends a running call at once, from any thread.
    virtual void close() = 0;
};

// CloudBackup on `store` (kept alive by the result) and the default endpoint of `config`.
std::shared_ptr<CloudBackupService> openCloudBackup(std::shared_ptr<SecureStore> store, const ServiceConfig& config);

}  // namespace zelvio
