#include "security/backup_credentials.h"

#include <algorithm>
#include <utility>

#include "base/base64.h"
#include "base/errors.h"
#include "core/json.h"
#include "crypto/random.h"

namespace zelvio {
namespace {

// One kit line: two spaces, the key and its value as JSON strings, and the separator after it.
void appendKitMember(SecretString& kit, std::string_view key, std::string_view value, std::string_view after) {
    kit += "  ";
    kit += dumpJson(Json(key));
    kit += ": ";
    std::string quoted = dumpJson(Json(value));
    kit += quoted;
    wipeString(quoted);
    kit += after;
}

}  // namespace

SecretString randomBase64Url(std::size_t count) {
    const SecretBytes bytes = randomSecret(count);
    std::string encoded = toBase64Url(bytes);
    SecretString text(encoded.begin(), std::remove(encoded.begin(), encoded.end(), '='));
    wipeString(encoded);
    return text;
}

BackupCredentials generateBackupCredentials() {
    const SecretString vaultId = randomBase64Url(kBackupVaultIdBytes);
    return {.vaultId = std::string(vaultId.begin(), vaultId.end()), .token = randomBase64Url(kBackupTokenBytes)};
}

SecretString generateBackupToken() {
    return randomBase64Url(kBackupTokenBytes);
}

SecretString BackupCredentials::toRecoveryKit(std::string_view endpoint) const {
    SecretString kit = "{\n";
    appendKitMember(kit, "format", kRecoveryKitFormat, ",\n");
    appendKitMember(kit, "endpoint", endpoint, ",\n");
    appendKitMember(kit, "vaultId", vaultId, ",\n");
    appendKitMember(kit, "token", std::string_view(token.data(), token.size()), "\n");
    kit += "}";
    return kit;
}

BackupCredentials BackupCredentials::fromRecoveryKit(std::string_view text) {
    Json kit = parseJsonDocument(text);
    const auto stringMember = [&kit](std::string_view key) -> const Json* {
        const Json* member = findMember(kit, key);
        return member != nullptr && member->is_string() ? member : nullptr;
    };
    const Json* format = kit.is_object() ? stringMember("format") : nullptr;
    const Json* vaultId = kit.is_object() ? stringMember("vaultId") : nullptr;
    const Json* token = kit.is_object() ? stringMember("token") : nullptr;
    if (format == nullptr || format->get_ref<const std::string&>() != kRecoveryKitFormat || vaultId == nullptr ||
        token == nullptr) {
        wipeJsonStrings(kit);
        throw FormatError("Invalid Zelvio recovery kit");
    }
    const auto& tokenText = token->get_ref<const std::string&>();
    BackupCredentials credentials{.vaultId = vaultId->get<std::string>(),
                                  .token = SecretString(tokenText.begin(), tokenText.end())};
    wipeJsonStrings(kit);
    return credentials;
}

}  // namespace zelvio
