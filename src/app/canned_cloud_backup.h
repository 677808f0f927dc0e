#pragma once
// The cloud backup answered from memory, so the backup page can be pictured in each state without a network. Only
// what the pictures reach answers; the rest refuses.

#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/errors.h"
#include "security/encrypted_export.h"
#include "state/cloud_backup_service.h"

namespace zelvio {

class CannedCloudBackup final : public CloudBackupService {
public:
    enum class Holding {
        nothing,       // no kit on this phone
        kit,           // a kit, no copy on the server
        kitAndCopy,    // a kit and the copy it finds, sealed with kPassphrase
        stillLoading,  // the load is still running when the page closes
        unreachable,   // a kit, and a server that cannot be reached
    };
    static constexpr const char* kPassphrase = "correct horse battery staple";

    CannedCloudBackup(Holding holding, VaultContents copy) : holding_(holding), copy_(std::move(copy)) {}

    CloudBackupState load() override {
        if (holding_ == Holding::stillLoading) {
            std::unique_lock lock(mutex_);
            closedChanged_.wait(lock, [this] { return closed_; });
            throw NetworkError("The connection was closed");
        }
        if (holding_ == Holding::unreachable) throw NetworkError("Could not resolve host: auth.vesk.test");
        return {.credentials = storedCredentials(), .envelope = download(kit())};
    }
    std::optional<BackupCredentials> storedCredentials() override {
        if (holding_ == Holding::nothing) return std::nullopt;
        return kit();
    }
    BackupCredentials createKit() override { return kit(); }
    BackupCredentials openKit(std::string_view kitText) override { return BackupCredentials::fromRecoveryKit(kitText); }
    SecretString recoveryKit(const BackupCredentials& credentials) const override {
        return credentials.toRecoveryKit("https://auth.vesk.test/api/zelvio/backups");
    }
    BackupEnvelope upload(const BackupCredentials& /*credentials*/, const std::optional<BackupEnvelope>& /*current*/,
                          const VaultContents& /*contents*/, const SecretString& /*passphrase*/) override {
        throw notPictured();
    }
    std::optional<BackupEnvelope> download(const BackupCredentials& /*credentials*/) override {
        if (holding_ != Holding::kitAndCopy) return std::nullopt;
        return BackupEnvelope{.encryptedBlob = EncryptedExport::sealContents(copy_, kPassphrase),
                              .revision = 3,
                              .createdAt = std::nullopt};
    }
    CloudBackupState rotate(const BackupCredentials& /*active*/, const BackupEnvelope& /*envelope*/) override {
        throw notPictured();
    }
    void remove(const BackupCredentials& /*credentials*/, const std::optional<BackupEnvelope>& /*envelope*/) override {
        throw notPictured();
    }
    void close() override {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        closedChanged_.notify_all();
    }

private:
    static BackupCredentials kit() {
        return {.vaultId = "q3YbS0c9R8m2VxkLf1nT4w", .token = "HkZ0pWq8cVn3Ry7Ls2Dj5Tg9Mb4Xe6Fa1Uo0Ki8Pz3"};
    }
    static StateError notPictured() { return StateError("Not part of the screenshots"); }

    Holding holding_;
    VaultContents copy_;
    std::mutex mutex_;
    std::condition_variable closedChanged_;
    bool closed_ = false;
};

}  // namespace zelvio
