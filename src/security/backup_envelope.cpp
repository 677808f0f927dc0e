#include "security/backup_envelope.h"

#include "base/base64.h"
#include "base/errors.h"
#include "base/iso8601.h"
#include "core/json.h"

namespace zelvio {
namespace {

std::optional<std::chrono::system_clock::time_point> optionalTimestamp(const Json& envelope, std::string_view key) {
    const Json* member = findMember(envelope, key);
    if (member == nullptr || member->is_null()) return std::nullopt;
    return parseIso8601(requireStringMember(member, key));
}

}  // namespace

BackupEnvelope BackupEnvelope::fromJsonBody(std::string_view body) {
    const Json envelope = parseJsonDocument(body);
    requireObject(envelope, "A backup envelope");
    const Json* blob = findMember(envelope, "encryptedBlob");
    if (blob == nullptr || !blob->is_string()) throw FormatError("Backup server omitted encrypted data");
    BackupEnvelope read;
    read.encryptedBlob = fromBase64(blob->get_ref<const std::string&>());
    read.revision = requireInteger(envelope, "revision");
    read.createdAt = optionalTimestamp(envelope, "createdAt");
    // Read for its form only: nothing uses the time of the last change.
    optionalTimestamp(envelope, "updatedAt");
    return read;
}

}  // namespace zelvio
