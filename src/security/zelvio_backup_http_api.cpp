#include "security/zelvio_backup_http_api.h"

#include <utility>

#include "base/base64.h"
#include "base/errors.h"
#include "core/json.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;

// Refusals, deletions and rotations answer with a few short JSON members.
constexpr std::size_t kSmallAnswerBytes = std::size_t{16} * 1024;
// An envelope carries the whole blob in Base64 (four characters per three bytes) and a few members.
constexpr std::size_t kEnvelopeAnswerBytes = (kMaxBackupBlobBytes + 2) / 3 * 4 + kSmallAnswerBytes;
constexpr auto kSmallCallLimit = 30s;
// Room for the largest copy each way at about 200 KiB/s.
constexpr auto kBlobCallLimit = 120s;

HttpRequest backupRequest(std::string method, std::string url, std::vector<HttpHeader> headers, bool carriesBlob) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.totalLimit = carriesBlob ? kBlobCallLimit : kSmallCallLimit;
    request.maxBodyBytes = carriesBlob ? kEnvelopeAnswerBytes : kSmallAnswerBytes;
    return request;
}

void addJsonContentType(HttpRequest& request) {
    request.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
}

// Everything after the path's trailing slashes are gone, then "/rotate-token".
std::string rotateUrl(const std::string& endpoint) {
    std::string url = endpoint;
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url + "/rotate-token";
}

std::string quotedRevision(std::int64_t revision) {
    return "\"" + std::to_string(revision) + "\"";
}

}  // namespace

std::vector<HttpHeader> backupHeaders(std::string_view vaultId, const SecretString& token, bool create,
                                      std::optional<std::int64_t> revision) {
    std::vector<HttpHeader> headers;
    std::string authorization = "Bearer ";
    authorization.append(token.data(), token.size());
    headers.push_back({"Authorization", std::move(authorization)});
    headers.push_back({"X-Zelvio-Vault-Id", std::string(vaultId)});
    headers.push_back({"Cache-Control", "no-store"});
    if (create) {
        headers.push_back({"If-Match", "*"});
    } else if (revision) {
        headers.push_back({"If-Match", quotedRevision(*revision)});
    }
    return headers;
}

void requireBackupSuccess(const HttpResponse& response) {
    if (response.status >= 200 && response.status <= 299) return;
    if (response.status == 409) throw BackupConflictException(std::string(kBackupConflictMessage));
    throw StateError(
        jsonErrorText(response.body).value_or("Backup request failed (" + std::to_string(response.status) + ")"));
}

std::int64_t readRotatedRevision(std::string_view body) {
    const Json answer = parseJsonDocument(body);
    requireObject(answer, "A token rotation answer");
    return requireInteger(answer, "revision");
}

std::string ZelvioBackupHttpApi::defaultEndpoint(const ServiceConfig& config) {
    return "https://" + config.authHost + "/api/zelvio/backups";
}

ZelvioBackupHttpApi::ZelvioBackupHttpApi(const ServiceConfig& config)
    : endpoint_(defaultEndpoint(config)), http_(config) {}

std::optional<BackupEnvelope> ZelvioBackupHttpApi::download(std::string_view vaultId, const SecretString& token) {
    HttpRequest request = backupRequest("GET", endpoint_, backupHeaders(vaultId, token, false, std::nullopt), true);
    const HttpResponse response = sendAndWipe(http_, request);
    if (response.status == 404) return std::nullopt;
    requireBackupSuccess(response);
    return BackupEnvelope::fromJsonBody(response.body);
}

BackupEnvelope ZelvioBackupHttpApi::upload(std::string_view vaultId, const SecretString& token, ByteView encryptedBlob,
                                           std::optional<std::int64_t> expectedRevision) {
    if (encryptedBlob.size() > kMaxBackupBlobBytes)
        throw ArgumentError("The encrypted backup is larger than the backup service accepts");
    HttpRequest request =
        backupRequest("PUT", endpoint_, backupHeaders(vaultId, token, !expectedRevision, expectedRevision), true);
    addJsonContentType(request);
    Json body = Json::object();
    body["encryptedBlob"] = toBase64(encryptedBlob);
    request.body = dumpJson(body);
    const HttpResponse response = sendAndWipe(http_, request);
    requireBackupSuccess(response);
    return BackupEnvelope::fromJsonBody(response.body);
}

void ZelvioBackupHttpApi::deleteBackup(std::string_view vaultId, const SecretString& token, std::int64_t revision) {
    HttpRequest request = backupRequest("DELETE", endpoint_, backupHeaders(vaultId, token, false, revision), false);
    requireBackupSuccess(sendAndWipe(http_, request));
}

std::int64_t ZelvioBackupHttpApi::rotateToken(const BackupCredentials& credentials, const SecretString& newToken,
                                              std::int64_t revision) {
    HttpRequest request = backupRequest("POST", rotateUrl(endpoint_),
                                        backupHeaders(credentials.vaultId, credentials.token, false, revision), false);
    addJsonContentType(request);
    Json body = Json::object();
    body["newToken"] = std::string(newToken.data(), newToken.size());
    request.body = dumpJson(body);
    wipeJsonStrings(body);
    const HttpResponse response = sendAndWipe(http_, request);
    requireBackupSuccess(response);
    return readRotatedRevision(response.body);
}

}  // namespace zelvio
