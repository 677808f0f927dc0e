#pragma once
// The backup service's HTTP interface: one sealed copy per vault identifier, reached with its bearer token, every
// change guarded by the copy's revision (If-Match). Blocking; run it on a worker. Nothing is retried.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "platform/http_client.h"
#include "platform/service_config.h"
#include "security/backup_credentials.h"
#include "security/backup_envelope.h"

namespace zelvio {

// The largest sealed copy sent or accepted; a vault of text stays far below it.
inline constexpr std::size_t kMaxBackupBlobBytes = std::size_t{8} << 20;
inline constexpr std::string_view kBackupConflictMessage = "The cloud backup changed. Refresh it before trying again.";

// Authorization, X-Zelvio-Vault-Id, Cache-Control, then If-Match: "*" when `create`, otherwise the revision as a
// quoted entity tag when one is given.
std::vector<HttpHeader> backupHeaders(std::string_view vaultId, const SecretString& token, bool create,
                                      std::optional<std::int64_t> revision);

// 2xx passes; 409 raises BackupConflictException; any other status raises StateError with the body's "error" string,
// or "Backup request failed (<status>)" when there is none.
void requireBackupSuccess(const HttpResponse& response);

// The body of a rotation's answer: a JSON object whose integer "revision" is the result (else TypeError).
std::int64_t readRotatedRevision(std::string_view body);

class ZelvioBackupHttpApi {
public:
    // "https://" + the authentication host + "/api/zelvio/backups".
    static std::string defaultEndpoint(const ServiceConfig& config);

    // Talks to the default endpoint of `config`.
    explicit ZelvioBackupHttpApi(const ServiceConfig& config);

    const std::string& endpoint() const { return endpoint_; }

    // Nothing when the service answers 404: no copy, or a token it does not (or no longer) accept.
    std::optional<BackupEnvelope> download(std::string_view vaultId, const SecretString& token);
    // Creates (If-Match "*") without an expected revision, else replaces that revision. A blob above
    // kMaxBackupBlobBytes raises ArgumentError before anything is sent.
    BackupEnvelope upload(std::string_view vaultId, const SecretString& token, ByteView encryptedBlob,
                          std::optional<std::int64_t> expectedRevision);
    void deleteBackup(std::string_view vaultId, const SecretString& token, std::int64_t revision);
    // Replaces the token of the copy at `revision`; the new revision.
    std::int64_t rotateToken(const BackupCredentials& credentials, const SecretString& newToken, std::int64_t revision);

    // Ends a running request at once from any thread; later calls fail.
    void close() { http_.close(); }

private:
    std::string endpoint_;
    HttpClient http_;
};

}  // namespace zelvio
