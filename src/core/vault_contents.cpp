#include "core/vault_contents.h"

#include "base/errors.h"

namespace zelvio {
namespace {

constexpr std::int64_t kWrittenVersion = 2;

bool isReadableVersion(const Json& object) {
    const auto version = object.find("v");
    if (version == object.end() || !version->is_number_integer()) return false;
    return *version == 1 || *version == 2;
}

}  // namespace

Json VaultContents::toJson() const {
    Json accountsJson = Json::array();
    for (const AuthAccount& account : accounts) accountsJson.push_back(account.toJson());
    Json loginsJson = Json::array();
    for (const LoginItem& login : logins) loginsJson.push_back(login.toJson());
    return Json{{"v", kWrittenVersion}, {"accounts", std::move(accountsJson)}, {"logins", std::move(loginsJson)}};
}

VaultContents VaultContents::fromJson(const Json& object) {
    requireObject(object, "Vault contents");
    if (!isReadableVersion(object)) throw FormatError("Unsupported vault version");
    const auto accountsJson = object.find("accounts");
    if (accountsJson == object.end() || !accountsJson->is_array()) throw FormatError("Invalid vault contents");
    VaultContents contents;
    for (const Json& account : *accountsJson) contents.accounts.push_back(AuthAccount::fromJson(account));
    const auto loginsJson = object.find("logins");
    if (loginsJson != object.end() && loginsJson->is_array()) {
        for (const Json& login : *loginsJson) contents.logins.push_back(LoginItem::fromJson(login));
    }
    return contents;
}

}  // namespace zelvio
