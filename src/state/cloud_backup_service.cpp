#include "state/cloud_backup_service.h"

#include <utility>

#include "platform/secure_store.h"
#include "security/secure_backup_credential_store.h"

namespace zelvio {
namespace {

class HttpsCloudBackup final : public CloudBackupService {
public:
    HttpsCloudBackup(std::shared_ptr<SecureStore> store, const ServiceConfig& config)
        : store_(std::move(store)), backup_(*store_, config) {}

    CloudBackupState load() override { return backup_.load(); }
    std::optional<BackupCredentials> storedCredentials() override {
        return SecureBackupCredentialStore(*store_).read();
    }
    BackupCredentials createKit() override { return backup_.createKit(); }
    BackupCredentials openKit(std::string_view kitText) override { return backup_.openKit(kitText); }
    SecretString recoveryKit(const BackupCredentials& credentials) const override {
        return backup_.recoveryKit(credentials);
    }
    BackupEnvelope upload(const BackupCredentials& credentials, const std::optional<BackupEnvelope>& current,
                          const VaultContents& contents, const SecretString& passphrase) override {
        return backup_.upload(credentials, current, contents, passphrase);
    }
    std::optional<BackupEnvelope> download(const BackupCredentials& credentials) override {
        return backup_.download(credentials);
    }
    CloudBackupState rotate(const BackupCredentials& active, const BackupEnvelope& envelope) override {
        return backup_.rotate(active, envelope);
    }
    void remove(const BackupCredentials& credentials, const std::optional<BackupEnvelope>& envelope) override {
        backup_.remove(credentials, envelope);
    }
    void close() override { backup_.close(); }

private:
    std::shared_ptr<SecureStore> store_;
    CloudBackup backup_;
};

}  // namespace

std::shared_ptr<CloudBackupService> openCloudBackup(std::shared_ptr<SecureStore> store, const ServiceConfig& config) {
    return std::make_shared<HttpsCloudBackup>(std::move(store), config);
}

}  // namespace zelvio
