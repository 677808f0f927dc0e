/*
 * Turns the decrypted vault into a JSON tree and back. Writing emits one fixed version, while
 * reading only locates the members and leaves the accept-or-refuse rules to vault_document::read,
 * which the streaming parse also uses.
 */
#include "core/vault_contents.h"

#include "core/vault_document.h"

namespace zelvio {
namespace {

constexpr std::int64_t kWrittenVersion = 2;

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
    const Json* accountsJson = findMember(object, "accounts");
    const Json* loginsJson = findMember(object, "logins");
    // Both lambdas dereference pointers that may be null; read calls each one only when its flag
    // is true.
    return vault_document::read(
        findMember(object, "v"), accountsJson != nullptr && accountsJson->is_array(),
        [&] { return readJsonArray<AuthAccount>(*accountsJson); }, loginsJson != nullptr && loginsJson->is_array(),
        [&] { return readJsonArray<LoginItem>(*loginsJson); });
}

}  // namespace zelvio
