#include "core/vault_contents.h"

#include "core/vault_document.h"

namespace zelvio {
namespace {

constexpr std::int64_t kWrittenVersion = 2;

template <class Item>
std::vector<Item> readItems(const Json& array) {
    std::vector<Item> items;
    items.reserve(array.size());
    for (const Json& element : array) items.push_back(Item::fromJson(element));
    return items;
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
    const Json* accountsJson = findMember(object, "accounts");
    const Json* loginsJson = findMember(object, "logins");
    return vault_document::read(
        findMember(object, "v"), accountsJson != nullptr && accountsJson->is_array(),
        [&] { return readItems<AuthAccount>(*accountsJson); }, loginsJson != nullptr && loginsJson->is_array(),
        [&] { return readItems<LoginItem>(*loginsJson); });
}

}  // namespace zelvio
