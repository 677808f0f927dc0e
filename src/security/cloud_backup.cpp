#include "security/cloud_backup.h"

#include <utility>

#include "security/encrypted_export.h"

namespace zelvio {

CloudBackup::CloudBackup(SecureStore& store, const ServiceConfig& config) : store_(store), api_(config) {}

CloudBackupState CloudBackup::load() {
    CloudBackupState state{.credentials = store_.read(), .envelope = std::nullopt};
    std::optional<BackupCredentials> pending = store_.readPendingRotation();
    if (pending && state.credentials) {
        // A copy found with the new token means the rotation reached the server before the stop.
        state.envelope = api_.download(pending->vaultId, pending->token);
        if (!state.envelope) {
            std::optional<BackupEnvelope> old = api_.download(state.credentials->vaultId, state.credentials->token);
            if (old) {
                old->revision = api_.rotateToken(*state.credentials, pending->token, old->revision);
                state.envelope = std::move(old);
            }
        }
        if (state.envelope) {
            store_.write(*pending);
            store_.clearPendingRotation();
            state.credentials = std::move(pending);
            state.rotationCompleted = true;
        }
    }
    if (state.credentials && !state.envelope)
        state.envelope = api_.download(state.credentials->vaultId, state.credentials->token);
    return state;
}

BackupCredentials CloudBackup::createKit() {
    BackupCredentials credentials = generateBackupCredentials();
    store_.write(credentials);
    return credentials;
}

BackupCredentials CloudBackup::openKit(std::string_view kitText) {
    BackupCredentials credentials = BackupCredentials::fromRecoveryKit(kitText);
    store_.write(credentials);
    return credentials;
}

SecretString CloudBackup::recoveryKit(const BackupCredentials& credentials) const {
    return credentials.toRecoveryKit(api_.endpoint());
}

BackupEnvelope CloudBackup::upload(const BackupCredentials& credentials, const std::optional<BackupEnvelope>& current,
                                   const VaultContents& contents, const SecretString& passphrase) {
    const Bytes sealed = EncryptedExport::sealContents(contents, passphrase);
    const std::optional<std::int64_t> expectedRevision =
        current ? std::optional<std::int64_t>(current->revision) : std::nullopt;
    return api_.upload(credentials.vaultId, credentials.token, sealed, expectedRevision);
}

std::optional<BackupEnvelope> CloudBackup::download(const BackupCredentials& credentials) {
    return api_.download(credentials.vaultId, credentials.token);
}

VaultContents CloudBackup::open(const BackupEnvelope& envelope, const SecretString& passphrase) {
    return EncryptedExport::openContents(envelope.encryptedBlob, passphrase);
}

CloudBackupState CloudBackup::rotate(const BackupCredentials& active, const BackupEnvelope& envelope) {
    BackupCredentials next{.vaultId = active.vaultId, .token = generateBackupToken()};
    store_.writePendingRotation(next);
    const std::int64_t revision = api_.rotateToken(active, next.token, envelope.revision);
    store_.write(next);
    store_.clearPendingRotation();
    BackupEnvelope rotated = envelope;
    rotated.revision = revision;
    return {.credentials = std::move(next), .envelope = std::move(rotated)};
}

void CloudBackup::remove(const BackupCredentials& credentials, const std::optional<BackupEnvelope>& envelope) {
    if (envelope) api_.deleteBackup(credentials.vaultId, credentials.token, envelope->revision);
    store_.clear();
}

}  // namespace zelvio
