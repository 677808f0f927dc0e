#include "platform/libsecret_store.h"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "base/errors.h"
#include "base/utf8.h"

namespace zelvio {
namespace {

constexpr const char* kKeyAttribute = "key";

// One call at a time in this process: otherwise one thread's delete lands between another's search
// and the loading of what it found. The service answers one request at a time anyway.
std::mutex callMutex;

const SecretSchema& appSchema() {
    // Matching on the schema name keeps other applications' items out of readAll().
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "app.vesk.zelvio";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct PasswordFree {
    void operator()(gchar* password) const noexcept { secret_password_free(password); }
};
struct ObjectListFree {
    void operator()(GList* list) const noexcept { g_list_free_full(list, g_object_unref); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

// Takes ownership of error.
[[noreturn]] void raise(GError* error, std::string_view action) {
    const ErrorPtr owned(error);
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." reads better without the error name.
    g_dbus_error_strip_remote_error(owned.get());
    throw PlatformError("Secret Service failed to " + std::string(action) + ": " + owned->message);
}

void throwIfFailed(GError* error, std::string_view action) {
    if (error != nullptr) raise(error, action);
}

// gnome-keyring's answer about an item that another client deleted after a search found it.
bool itemVanished(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
}

// For calls that search and then load or delete the items found: a fresh search is consistent again.
template <class Call>
auto searchingAgainIfItemsVanish(std::string_view action, Call call) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        GError* error = nullptr;
        auto result = call(&error);
        if (error == nullptr) return result;
        if (attempt == kAttempts || !itemVanished(error)) raise(error, action);
        g_error_free(error);
    }
}

void checkKey(const std::string& key) {
    if (key.find('\0') != std::string::npos || !isValidUtf8(key)) {
        throw ArgumentError("A secure store key must be UTF-8 text without NUL characters");
    }
}

// Owned by the caller; nothing when the item has no secret or was deleted meanwhile.
SecretValue* loadSecret(SecretRetrievable* retrievable) {
    // The search already loaded every item's secret in one round trip; retrieving asks the service again.
    if (SECRET_IS_ITEM(retrievable)) {
        if (SecretValue* loaded = secret_item_get_secret(SECRET_ITEM(retrievable))) return loaded;
    }
    GError* error = nullptr;
    SecretValue* value = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, &error);
    if (itemVanished(error)) {
        g_error_free(error);
        return nullptr;
    }
    throwIfFailed(error, "read all entries");
    return value;
}

}  // namespace

std::optional<std::string> LibsecretStore::read(const std::string& key) {
    checkKey(key);
    const std::lock_guard lock(callMutex);
    GError* error = nullptr;
    const PasswordPtr password(
        secret_password_lookup_sync(&appSchema(), nullptr, &error, kKeyAttribute, key.c_str(), nullptr));
    throwIfFailed(error, "read an entry");
    if (!password) return std::nullopt;
    return std::optional<std::string>(std::in_place, password.get());
}

std::map<std::string, std::string> LibsecretStore::readAll() {
    const std::lock_guard lock(callMutex);
    const auto items = searchingAgainIfItemsVanish("read all entries", [](GError** error) {
        constexpr auto flags =
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        return ObjectListPtr(secret_password_search_sync(&appSchema(), flags, nullptr, error, nullptr));
    });

    std::map<std::string, std::string> entries;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretRetrievable*>(node->data);
        const HashTablePtr attributes(secret_retrievable_get_attributes(item));
        const auto* key = static_cast<const char*>(g_hash_table_lookup(attributes.get(), kKeyAttribute));
        if (key == nullptr) continue;
        SecretValue* value = loadSecret(item);
        if (value == nullptr) continue;
        // Binary secrets are skipped, as secret_password_lookup_sync skips them for read().
        gsize length = 0;
        const PasswordPtr text(secret_value_unref_to_password(value, &length));
        // The same key in two collections: the first found wins, as it does for read().
        if (text) entries.try_emplace(key, text.get(), length);
    }
    return entries;
}

void LibsecretStore::write(const std::string& key, const std::string& value) {
    checkKey(key);
    if (value.find('\0') != std::string::npos) {
        throw ArgumentError("A secure store value must be text without NUL characters");
    }
    const std::string label = "Zelvio: " + key;
    const std::lock_guard lock(callMutex);
    GError* error = nullptr;
    secret_password_store_sync(&appSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                               kKeyAttribute, key.c_str(), nullptr);
    throwIfFailed(error, "write an entry");
}

void LibsecretStore::remove(const std::string& key) {
    checkKey(key);
    const std::lock_guard lock(callMutex);
    // False without an error means nothing matched, which is fine here.
    searchingAgainIfItemsVanish("delete an entry", [&key](GError** error) {
        return secret_password_clear_sync(&appSchema(), nullptr, error, kKeyAttribute, key.c_str(), nullptr);
    });
}

}  // namespace zelvio
