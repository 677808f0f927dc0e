#pragma once
// Everything the backup page and the CLI do with the cloud copy, one blocking call per action (run them on a
// worker, one at a time): make or open a recovery kit, upload and download the sealed copy, open it with the
// passphrase, replace the token, delete, and load what this phone has, completing a rotation that was cut short.
// Failures pass through as the store, the service and the codec raise them.

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "core/vault_contents.h"
#include "platform/service_config.h"
#include "security/backup_credentials.h"
#include "security/backup_envelope.h"
#include "security/secure_backup_credential_store.h"
#include "security/zelvio_backup_http_api.h"

namespace zelvio {

class SecureStore;

// The kit on this phone and the copy on the server; either may be missing.
struct CloudBackupState {
    std::optional<BackupCredentials> credentials;
    std::optional<BackupEnvelope> envelope;
    // The load finished a rotation cut short: the user holds a token that no saved kit has yet.
    bool rotationCompleted = false;
};

class CloudBackup {
public:
    // Talks to the service's default endpoint of `config`.
    CloudBackup(SecureStore& store, const ServiceConfig& config);

    const std::string& endpoint() const { return api_.endpoint(); }

    // The stored credentials and the copy they find. A rotation left pending is completed first: with the new token
    // if the server took it already, else by rotating again from the copy's current revision; when neither token
    // finds a copy the pending entries stay for the next load.
    CloudBackupState load();

    // New credentials, stored as the active ones (replacing any).
    BackupCredentials createKit();
    // The kit's credentials, stored as the active ones; pending entries are left alone.
    BackupCredentials openKit(std::string_view kitText);
    // The kit text of `credentials` for this endpoint.
    SecretString recoveryKit(const BackupCredentials& credentials) const;

    // Seals `contents` with the passphrase and uploads it: replacing `current`'s revision, or creating the copy
    // when there is none.
    BackupEnvelope upload(const BackupCredentials& credentials, const std::optional<BackupEnvelope>& current,
                          const VaultContents& contents, const SecretString& passphrase);
    std::optional<BackupEnvelope> download(const BackupCredentials& credentials);
    static VaultContents open(const BackupEnvelope& envelope, const SecretString& passphrase);

    // Replaces the token of `envelope`'s copy: the new one is stored as pending before the server learns it, made
    // active once the server took it, and the pending entries cleared last. The new credentials and the same copy
    // at its new revision.
    CloudBackupState rotate(const BackupCredentials& active, const BackupEnvelope& envelope);

    // Deletes the server copy (when there is one) at its revision, then the stored credentials, pending ones
    // included. A failed deletion leaves the stored credentials alone.
    void remove(const BackupCredentials& credentials, const std::optional<BackupEnvelope>& envelope);

    // Ends a running request at once from any thread; later requests fail.
    void close() { api_.close(); }

private:
    SecureBackupCredentialStore store_;
    ZelvioBackupHttpApi api_;
};

}  // namespace zelvio
