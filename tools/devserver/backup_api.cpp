#include "backup_api.h"

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "base/base64.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "base/unix_time.h"
#include "build_config.h"
#include "http_answers.h"

namespace zelvio::devserver {
namespace {

constexpr const char* kBackupPath = "/api/zelvio/backups";
constexpr const char* kRotatePath = "/api/zelvio/backups/rotate-token";
constexpr std::size_t kVaultIdLength = 22;  // 16 bytes in unpadded base64url
constexpr std::size_t kTokenLength = 43;    // 32 bytes

constexpr const char* kNotFound = "No cloud backup for this vault id and token";
constexpr const char* kChanged = "The cloud backup is at another revision";
constexpr const char* kExists = "A cloud backup is already stored for this vault id";

struct AnyRevision {};
struct NoPrecondition {};
struct BadPrecondition {};
using Precondition = std::variant<NoPrecondition, BadPrecondition, AnyRevision, std::int64_t>;

// If-Match as the app sends it: "*" or a revision in decimal inside double quotes.
Precondition precondition(const httplib::Request& request) {
    if (!request.has_header("If-Match")) return NoPrecondition{};
    const std::string value = request.get_header_value("If-Match");
    if (value == "*") return AnyRevision{};
    if (value.size() < 3 || value.size() > 20 || value.front() != '"' || value.back() != '"') return BadPrecondition{};
    std::int64_t revision = 0;
    for (std::size_t i = 1; i + 1 < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return BadPrecondition{};
        revision = revision * 10 + (value[i] - '0');
    }
    return revision;
}

std::string vaultIdOf(const httplib::Request& request) {
    return request.get_header_value("X-Zelvio-Vault-Id");
}

// What a new copy or a new token must look like: the random sizes the app makes.
bool wellFormed(const std::string& value, std::size_t length) {
    return value.size() == length && value.find_first_not_of(
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789-_") == std::string::npos;
}

std::string iso8601(std::int64_t unixSeconds) {
    return formatIso8601(std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds)));
}

Json envelope(const StoredBackup& backup) {
    return Json{{"encryptedBlob", toBase64(backup.encryptedBlob)},
                {"revision", backup.revision},
                {"createdAt", iso8601(backup.createdAt)},
                {"updatedAt", iso8601(backup.updatedAt)}};
}

std::int64_t unixSecondsNow() {
    return wholeUnixSeconds(std::chrono::system_clock::now());
}

// The quoted revision every change but a create needs; nothing after answering why there is none.
std::optional<std::int64_t> expectedRevision(const httplib::Request& request, httplib::Response& response) {
    const Precondition given = precondition(request);
    if (const auto* revision = std::get_if<std::int64_t>(&given)) return *revision;
    if (std::holds_alternative<NoPrecondition>(given)) {
        answerError(response, 428, "The request needs If-Match with the revision it changes");
    } else {
        answerError(response, 400, "If-Match must be a revision in double quotes");
    }
    return std::nullopt;
}

// The string under `key` of a JSON object body; nothing after answering 400.
std::optional<std::string> stringField(const httplib::Request& request, const char* key, httplib::Response& response) {
    const auto body = jsonObjectBody(request);
    if (!body || !body->contains(key) || !body->at(key).is_string()) {
        answerError(response, 400, std::string("The body must be a JSON object with a string \"") + key + "\"");
        return std::nullopt;
    }
    return body->at(key).get<std::string>();
}

void answerChange(httplib::Response& response, const BackupChange& change, int status, const char* conflict) {
    switch (change.outcome) {
        case BackupOutcome::done:
            return answerJson(response, envelope(change.backup), status);
        case BackupOutcome::notFound:
            return answerError(response, 404, kNotFound);
        case BackupOutcome::conflict:
            return answerError(response, 409, conflict);
    }
}

// Standard padded base64 of at least one byte, or nothing.
std::optional<Bytes> sealedBytes(const std::string& text) {
    try {
        Bytes bytes = fromBase64(text);
        if (!bytes.empty()) return bytes;
    } catch (const FormatError&) {
    }
    return std::nullopt;
}

void downloadCopy(BackupStore& store, const httplib::Request& request, httplib::Response& response) {
    const auto backup = store.find(vaultIdOf(request), bearerToken(request));
    if (!backup) return answerError(response, 404, kNotFound);
    answerJson(response, envelope(*backup));
}

void uploadCopy(BackupStore& store, const httplib::Request& request, httplib::Response& response) {
    const bool create = std::holds_alternative<AnyRevision>(precondition(request));
    std::optional<std::int64_t> revision;
    if (!create) {
        revision = expectedRevision(request, response);
        if (!revision) return;
    }
    const auto text = stringField(request, "encryptedBlob", response);
    if (!text) return;
    const auto blob = sealedBytes(*text);
    if (!blob) return answerError(response, 400, "\"encryptedBlob\" must be non-empty standard base64");

    const std::string vaultId = vaultIdOf(request);
    const std::string token = bearerToken(request);
    if (!create) {
        return answerChange(response, store.replace(vaultId, token, *revision, *blob, unixSecondsNow()), 200, kChanged);
    }
    if (!wellFormed(vaultId, kVaultIdLength) || !wellFormed(token, kTokenLength)) {
        return answerError(response, 400, "A new cloud backup needs a 22-character vault id and a 43-character token");
    }
    answerChange(response, store.create(vaultId, token, *blob, unixSecondsNow()), 201, kExists);
}

void deleteCopy(BackupStore& store, const httplib::Request& request, httplib::Response& response) {
    const auto revision = expectedRevision(request, response);
    if (!revision) return;
    switch (store.remove(vaultIdOf(request), bearerToken(request), *revision)) {
        case BackupOutcome::done:
            response.status = 204;
            response.set_header("Cache-Control", "no-store");
            return;
        case BackupOutcome::notFound:
            return answerError(response, 404, kNotFound);
        case BackupOutcome::conflict:
            return answerError(response, 409, kChanged);
    }
}

void rotateCopyToken(BackupStore& store, const httplib::Request& request, httplib::Response& response) {
    const auto revision = expectedRevision(request, response);
    if (!revision) return;
    const auto newToken = stringField(request, "newToken", response);
    if (!newToken) return;
    if (!wellFormed(*newToken, kTokenLength)) return answerError(response, 400, "\"newToken\" must be 43 characters");
    const auto change =
        store.rotateToken(vaultIdOf(request), bearerToken(request), *revision, *newToken, unixSecondsNow());
    if (change.outcome != BackupOutcome::done) return answerChange(response, change, 200, kChanged);
    answerJson(response, Json{{"revision", change.backup.revision}});
}

}  // namespace

void addBackupApi(VirtualHosts& hosts, const std::shared_ptr<BackupStore>& store) {
    hosts.get(build::kAuthHost, kBackupPath, guardedStoreHandler(store, downloadCopy, "backup store"));
    hosts.put(build::kAuthHost, kBackupPath, guardedStoreHandler(store, uploadCopy, "backup store"));
    hosts.del(build::kAuthHost, kBackupPath, guardedStoreHandler(store, deleteCopy, "backup store"));
    hosts.post(build::kAuthHost, kRotatePath, guardedStoreHandler(store, rotateCopyToken, "backup store"));
}

}  // namespace zelvio::devserver
