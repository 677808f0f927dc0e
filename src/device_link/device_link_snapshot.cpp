#include "device_link/device_link_snapshot.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/text.h"

namespace zelvio {
namespace {

constexpr std::int64_t kSnapshotVersion = 1;
constexpr std::string_view kSnapshotFormat = "ZelvioDeviceLink1";
constexpr const char* kInvalidSnapshot = "Invalid Zelvio device-link snapshot";

// Wipes every string of the tree when it goes, on the way out of an error too.
class WipedOnExit {
public:
    explicit WipedOnExit(Json& json) : json_(json) {}
    ~WipedOnExit() { wipeJsonStrings(json_); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    Json& json_;
};

template <class Item>
Json arrayOf(const std::vector<Item>& items) {
    Json array = Json::array();
    for (const Item& item : items) array.push_back(item.toJson());
    return array;
}

std::string keyPart(std::string_view text) {
    return unicodeLower(trimWhitespace(text));
}

// The parts joined with NUL, which no trimmed part can end with.
std::string naturalKey(const AuthAccount& account) {
    return keyPart(account.issuer) + '\0' + keyPart(account.label);
}

std::string naturalKey(const LoginItem& login) {
    return keyPart(login.title) + '\0' + keyPart(login.username) + '\0' + keyPart(login.url);
}

// Insertion order by id, where a known id keeps its place and takes the new value. An incoming item drops the item
// that holds its natural key under another id; a key the item under that id no longer has (an earlier incoming item
// took the id) drops nothing, so no incoming item is lost to a key it never had.
template <class Item>
std::vector<Item> merged(const std::vector<Item>& local, const std::vector<Item>& incoming) {
    std::vector<std::string> order;
    std::map<std::string, Item> byId;
    std::set<std::string> dropped;  // ids in `order` with no item any more
    std::map<std::string, std::string> idByKey;
    const auto put = [&](const Item& item) {
        if (byId.insert_or_assign(item.id, item).second) {
            // A dropped id that comes back goes to the end, as a new one.
            if (dropped.erase(item.id) != 0) std::erase(order, item.id);
            order.push_back(item.id);
        }
    };
    for (const Item& item : local) {
        put(item);
        idByKey[naturalKey(item)] = item.id;
    }
    for (const Item& item : incoming) {
        const std::string key = naturalKey(item);
        const auto known = idByKey.find(key);
        if (known != idByKey.end() && known->second != item.id) {
            const auto holder = byId.find(known->second);
            if (holder != byId.end() && naturalKey(holder->second) == key) {
                dropped.insert(holder->first);
                byId.erase(holder);
            }
        }
        put(item);
        idByKey[key] = item.id;
    }
    std::vector<Item> items;
    items.reserve(byId.size());
    for (const std::string& id : order) {
        const auto found = byId.find(id);
        if (found != byId.end()) items.push_back(found->second);
    }
    return items;
}

}  // namespace

DeviceLinkSnapshot DeviceLinkSnapshot::capture(std::vector<AuthAccount> accounts,
                                               std::optional<BackupCredentials> backup, ScanLoginKeyStore& keyStore,
                                               const TrustedRelyingParties& parties, std::vector<LoginItem> logins) {
    DeviceLinkSnapshot snapshot;
    snapshot.scanLoginKeys = exportScanLoginKeys(keyStore, parties, accounts);
    snapshot.accounts = std::move(accounts);
    snapshot.logins = std::move(logins);
    snapshot.backup = std::move(backup);
    return snapshot;
}

Json DeviceLinkSnapshot::toJson() const {
    Json object{{"v", kSnapshotVersion},
                {"format", kSnapshotFormat},
                {"accounts", arrayOf(accounts)},
                {"logins", arrayOf(logins)},
                {"scanLoginKeys", arrayOf(scanLoginKeys)}};
    if (backup) {
        object["backup"] = Json{{"vaultId", backup->vaultId}, {"token", std::string(backup->token)}};
    }
    return object;
}

SecretBytes DeviceLinkSnapshot::encode() const {
    const SecretString text = dumpSecretJson(toJson());
    return {text.begin(), text.end()};
}

DeviceLinkSnapshot DeviceLinkSnapshot::decode(ByteView bytes) {
    Json document = parseJsonDocument(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const WipedOnExit wiped(document);
    if (!document.is_object()) throw FormatError(kInvalidSnapshot);
    const Json* version = findMember(document, "v");
    const Json* format = findMember(document, "format");
    if (version == nullptr || !version->is_number_integer() || version->get<std::int64_t>() != kSnapshotVersion ||
        format == nullptr || !format->is_string() || format->get<std::string>() != kSnapshotFormat) {
        throw FormatError("Unsupported Zelvio device-link snapshot");
    }
    const Json* accounts = findMember(document, "accounts");
    const Json* logins = findMember(document, "logins");
    if (accounts == nullptr || !accounts->is_array() || logins == nullptr || !logins->is_array()) {
        throw FormatError(kInvalidSnapshot);
    }

    DeviceLinkSnapshot snapshot;
    const Json* keys = findMember(document, "scanLoginKeys");
    if (keys != nullptr && keys->is_array()) snapshot.scanLoginKeys = readJsonArray<ScanLoginCredential>(*keys);
    const Json* backup = findMember(document, "backup");
    if (backup != nullptr && backup->is_object()) {
        const Json* vaultId = findMember(*backup, "vaultId");
        const Json* token = findMember(*backup, "token");
        if (vaultId != nullptr && vaultId->is_string() && token != nullptr && token->is_string()) {
            const auto& tokenText = token->get_ref<const std::string&>();
            snapshot.backup = BackupCredentials{vaultId->get<std::string>(), SecretString(tokenText)};
        }
    }
    snapshot.accounts = readJsonArray<AuthAccount>(*accounts);
    snapshot.logins = readJsonArray<LoginItem>(*logins);
    return snapshot;
}

VaultContents DeviceLinkSnapshot::mergedVault(const VaultContents& local) const {
    return {merged(local.accounts, accounts), merged(local.logins, logins)};
}

}  // namespace zelvio
