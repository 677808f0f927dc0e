#include "platform/libsecret_store.h"

// For secret_item_new_for_dbus_path_sync(): an item by the path a search gave. Marked unstable, yet
// unchanged since libsecret 0.x.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <mutex>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"
#include "platform/glib_support.h"
#include "platform/secret_service_calls.h"

namespace zelvio {

using namespace secret_service;

namespace {

// One call at a time in this process: otherwise one thread's delete lands between another's search
// and the loading of what it found. The service answers one request at a time anyway.
std::mutex callMutex;

const SecretSchema& appSchema() {
    // Matching on the schema name keeps other applications' items out of readAll().
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = kSchemaName;
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

void checkKey(const std::string& key) {
    if (key.find('\0') != std::string::npos || !isValidUtf8(key)) {
        throw ArgumentError("A secure store key must be UTF-8 text without NUL characters");
    }
}

ItemPtr loadItem(const Operation& operation, const std::string& path, SecretItemFlags flags) {
    GError* error = nullptr;
    ItemPtr item(
        secret_item_new_for_dbus_path_sync(operation.service(), path.c_str(), flags, operation.cancellable(), &error));
    operation.failIfItemFailed(error);
    if (!item) operation.fail(nullptr);
    return item;
}

// Text of the secret; nothing for a binary one, which read() has never returned.
std::optional<std::string> textOf(SecretValue* value) {
    gsize length = 0;
    const PasswordPtr text(secret_value_unref_to_password(value, &length));
    if (!text) return std::nullopt;
    return std::string(text.get(), length);
}

// Owned by the caller. An item locked again since its unlock counts as locked, never as empty.
SecretValue* secretOf(SecretItem* item) {
    SecretValue* value = secret_item_get_secret(item);
    if (value == nullptr && secret_item_get_locked(item)) throw SecureStoreLockedError();
    return value;
}

template <class Step>
auto searchingAgainIfItemsVanish(const Operation& operation, Step step) {
    constexpr int kAttempts = 3;
    for (int attempt = 1;; ++attempt) {
        try {
            return step();
        } catch (ItemVanished& vanished) {
            if (attempt == kAttempts) operation.fail(vanished.error.release());
        }
    }
}

}  // namespace

LibsecretStore::LibsecretStore(std::chrono::milliseconds timeLimit) : timeLimit_(timeLimit) {}

std::optional<std::string> LibsecretStore::read(const std::string& key) {
    checkKey(key);
    const std::lock_guard lock(callMutex);
    const Operation operation(timeLimit_, "read an entry");
    return searchingAgainIfItemsVanish(operation, [&]() -> std::optional<std::string> {
        const auto found = search(operation, &key);
        // The first found wins, and the service lists unlocked items first.
        std::string path;
        if (!found.unlocked.empty()) {
            path = found.unlocked.front();
        } else if (!found.locked.empty()) {
            const auto opened = without(found.locked, unlock(operation, found.locked));
            if (opened.empty()) throw SecureStoreLockedError();
            path = opened.front();
        } else {
            return std::nullopt;
        }
        const auto item = loadItem(operation, path, SECRET_ITEM_LOAD_SECRET);
        SecretValue* value = secretOf(item.get());
        if (value == nullptr) return std::nullopt;
        return textOf(value);
    });
}

std::map<std::string, std::string> LibsecretStore::readAll() {
    const std::lock_guard lock(callMutex);
    const Operation operation(timeLimit_, "read all entries");
    return searchingAgainIfItemsVanish(operation, [&] {
        const auto found = search(operation, nullptr);
        unlockAllOrRaise(operation, found.locked);
        Paths paths = found.unlocked;
        paths.insert(paths.end(), found.locked.begin(), found.locked.end());

        std::vector<ItemPtr> items;
        GList* list = nullptr;
        for (const auto& path : paths) items.push_back(loadItem(operation, path, SECRET_ITEM_NONE));
        for (const auto& item : items) list = g_list_prepend(list, item.get());
        list = g_list_reverse(list);
        // One round trip for all the secrets.
        GError* error = nullptr;
        secret_item_load_secrets_sync(list, operation.cancellable(), &error);
        g_list_free(list);
        operation.failIfItemFailed(error);

        std::map<std::string, std::string> entries;
        for (const auto& item : items) {
            const HashTablePtr attributes(secret_item_get_attributes(item.get()));
            const auto* key = static_cast<const char*>(g_hash_table_lookup(attributes.get(), kKeyAttribute));
            SecretValue* value = secretOf(item.get());
            if (value == nullptr) continue;
            auto text = textOf(value);
            // Binary secrets are skipped, as read() skips them. The same key in two collections: the
            // first found wins, as it does for read().
            if (key != nullptr && text) entries.try_emplace(key, std::move(*text));
        }
        return entries;
    });
}

void LibsecretStore::write(const std::string& key, const std::string& value) {
    checkKey(key);
    if (value.find('\0') != std::string::npos) {
        throw ArgumentError("A secure store value must be text without NUL characters");
    }
    const std::string label = "Zelvio: " + key;
    const std::lock_guard lock(callMutex);
    const Operation operation(timeLimit_, "write an entry");

    const auto collection = defaultCollection(operation);
    // Without a default collection libsecret creates one (the service asks for its password).
    if (collection && collectionLocked(operation, *collection)) unlockAllOrRaise(operation, {*collection});

    const HashTablePtr attributes(secret_attributes_build(&appSchema(), kKeyAttribute, key.c_str(), nullptr));
    const ValuePtr secret(secret_value_new(value.c_str(), static_cast<gssize>(value.size()), "text/plain"));
    GError* error = nullptr;
    secret_service_store_sync(operation.service(), &appSchema(), attributes.get(),
                              collection ? collection->c_str() : SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(),
                              operation.cancellable(), &error);
    operation.failIf(error);
}

void LibsecretStore::remove(const std::string& key) {
    checkKey(key);
    const std::lock_guard lock(callMutex);
    const Operation operation(timeLimit_, "delete an entry");
    const auto found = search(operation, &key);
    // All or nothing: every match is unlocked before any is deleted.
    unlockAllOrRaise(operation, found.locked);
    for (const auto& path : found.unlocked) deleteItem(operation, path);
    for (const auto& path : found.locked) deleteItem(operation, path);
}

}  // namespace zelvio
