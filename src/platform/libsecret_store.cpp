#include "platform/libsecret_store.h"

// For secret_item_new_for_dbus_path_sync(): an item by the path a search gave. Marked unstable, yet
// unchanged since libsecret 0.x.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/utf8.h"

// Searching, unlocking, prompting and deleting go straight to the service's D-Bus interface: libsecret's
// lookups report a locked item as a missing one, and its prompt handling waits for the service even after
// cancellation. libsecret still opens the encrypted session and carries the secrets.

namespace zelvio {
namespace {

constexpr const char* kKeyAttribute = "key";
constexpr const char* kSchemaName = "app.vesk.zelvio";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
// The object path the service answers with when no prompt (or no collection) is involved.
constexpr std::string_view kNoObject = "/";
// Our own limit ends every call; no D-Bus timeout of its own.
constexpr int kNoDbusTimeout = G_MAXINT;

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

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};
struct ContextUnref {
    void operator()(GMainContext* context) const noexcept { g_main_context_unref(context); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
struct PasswordFree {
    void operator()(gchar* password) const noexcept { secret_password_free(password); }
};
struct GFree {
    void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using ItemPtr = std::unique_ptr<SecretItem, ObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ContextPtr = std::unique_ptr<GMainContext, ContextUnref>;
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;
using Paths = std::vector<std::string>;

std::string describe(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 != 0) return std::to_string(ms) + " milliseconds";
    return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

void checkKey(const std::string& key) {
    if (key.find('\0') != std::string::npos || !isValidUtf8(key)) {
        throw ArgumentError("A secure store key must be UTF-8 text without NUL characters");
    }
}

// gnome-keyring's answer about an item that another client deleted after a search found it.
bool itemVanished(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT);
}

// Raised inside a call when an item found by its search is gone; a fresh search is consistent again.
struct ItemVanished {
    ErrorPtr error;
};

// Cancels its cancellable when the time limit is reached. libsecret's blocking calls run main loops of
// their own, so the watchdog needs a thread of its own.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()), thread_([this, limit] { watch(limit); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    ~Watchdog() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_one();
        thread_.join();
        g_object_unref(cancellable_);
    }

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() const { return expired_.load(); }

private:
    void watch(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return finished_; })) return;
        expired_ = true;
        lock.unlock();
        g_cancellable_cancel(cancellable_);
    }

    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::atomic<bool> expired_ = false;
    std::thread thread_;  // last: starts once everything it uses exists
};

// What a prompt came to. result is the service's answer when the user went through with it.
struct PromptOutcome {
    bool confirmed = false;
    VariantPtr result;
};

// One store call: the service, the watchdog, and the action named in its error messages.
class Operation {
public:
    Operation(std::chrono::milliseconds limit, std::string_view action)
        : limit_(limit), action_(action), watchdog_(limit) {
        // Maps the service's error names onto SECRET_ERROR before the first direct call answers.
        static_cast<void>(SECRET_ERROR);
        GError* error = nullptr;
        service_.reset(secret_service_get_sync(SECRET_SERVICE_NONE, cancellable(), &error));
        if (!service_) fail(error);
    }

    SecretService* service() const { return service_.get(); }
    GCancellable* cancellable() const { return watchdog_.cancellable(); }
    bool expired() const { return watchdog_.expired(); }
    GDBusConnection* connection() const { return g_dbus_proxy_get_connection(G_DBUS_PROXY(service_.get())); }
    const char* busName() const { return g_dbus_proxy_get_name(G_DBUS_PROXY(service_.get())); }

    // Takes ownership of error. Once the time is up every failure is the timeout.
    [[noreturn]] void fail(GError* error) const {
        ErrorPtr owned(error);
        const std::string prefix = "Secret Service failed to " + action_ + ": ";
        if (expired()) throw PlatformError(prefix + "it did not answer within " + describe(limit_));
        if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) throw SecureStoreLockedError();
        if (!owned) throw PlatformError(prefix + "unknown error");
        // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." reads better without the error name.
        g_dbus_error_strip_remote_error(owned.get());
        throw PlatformError(prefix + owned->message);
    }
    [[noreturn]] void fail(std::string_view message) const {
        throw PlatformError("Secret Service failed to " + action_ + ": " + std::string(message));
    }
    void failIf(GError* error) const {
        if (error != nullptr) fail(error);
    }
    // For errors about an item a search just found.
    void failIfItemFailed(GError* error) const {
        if (error != nullptr && itemVanished(error) && !expired()) throw ItemVanished{ErrorPtr(error)};
        failIf(error);
    }

    // parameters is floating and consumed. Null and error set on failure.
    VariantPtr tryCall(const char* path, const char* interface, const char* method, GVariant* parameters,
                       const char* replyType, GError** error,
                       GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NONE) const {
        return tryCallOn(busName(), path, interface, method, parameters, replyType, error, flags);
    }
    VariantPtr call(const char* path, const char* interface, const char* method, GVariant* parameters,
                    const char* replyType) const {
        GError* error = nullptr;
        auto reply = tryCall(path, interface, method, parameters, replyType, &error);
        failIf(error);
        return reply;
    }

    PromptOutcome prompt(const char* promptPath) const;

private:
    VariantPtr tryCallOn(const char* destination, const char* path, const char* interface, const char* method,
                         GVariant* parameters, const char* replyType, GError** error,
                         GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NONE) const {
        return VariantPtr(g_dbus_connection_call_sync(connection(), destination, path, interface, method, parameters,
                                                      replyType != nullptr ? G_VARIANT_TYPE(replyType) : nullptr,
                                                      flags, kNoDbusTimeout, cancellable(), error));
    }

    std::chrono::milliseconds limit_;
    std::string action_;
    Watchdog watchdog_;
    ServicePtr service_;
};

struct PromptWait {
    bool completed = false;
    bool dismissed = true;
    VariantPtr result;
    bool subscriptionReleased = false;
};

void onPromptCompleted(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                       gpointer data) {
    auto* wait = static_cast<PromptWait*>(data);
    if (wait->completed) return;
    wait->completed = true;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
    gboolean dismissed = TRUE;
    GVariant* result = nullptr;
    g_variant_get(parameters, "(bv)", &dismissed, &result);
    wait->dismissed = dismissed != FALSE;
    wait->result.reset(result);
}

void onPromptSubscriptionReleased(gpointer data) { static_cast<PromptWait*>(data)->subscriptionReleased = true; }

gboolean wakeOnCancel(GCancellable*, gpointer) { return G_SOURCE_REMOVE; }

// Shows the service's prompt and waits for the user, but never past the time limit: then the prompt is
// dismissed without waiting for the service to acknowledge it (a stuck service would never do so).
PromptOutcome Operation::prompt(const char* promptPath) const {
    // Only the unique name owning the service may complete the prompt.
    GError* error = nullptr;
    const auto owner = tryCallOn("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetNameOwner", g_variant_new("(s)", busName()), "(s)", &error);
    failIf(error);
    const char* ownerName = nullptr;
    g_variant_get(owner.get(), "(&s)", &ownerName);

    // Signals reach the thread-default context of the moment of subscribing: this one.
    const ContextPtr context(g_main_context_new());
    g_main_context_push_thread_default(context.get());
    PromptWait wait;
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection(), ownerName, kPromptInterface, "Completed", promptPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onPromptCompleted, &wait, onPromptSubscriptionReleased);
    GSource* cancelled = g_cancellable_source_new(cancellable());
    g_source_set_callback(cancelled, G_SOURCE_FUNC(wakeOnCancel), nullptr, nullptr);
    g_source_attach(cancelled, context.get());

    // A prompt belongs to the running service: never start one to show or dismiss it.
    const VariantPtr shown(tryCall(promptPath, kPromptInterface, "Prompt", g_variant_new("(s)", ""), "()", &error,
                                   G_DBUS_CALL_FLAGS_NO_AUTO_START));
    while (shown && !wait.completed && !g_cancellable_is_cancelled(cancellable())) {
        g_main_context_iteration(context.get(), TRUE);
    }
    if (!wait.completed) {
        // No callback: sent without asking for a reply.
        g_dbus_connection_call(connection(), busName(), promptPath, kPromptInterface, "Dismiss", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    }
    g_dbus_connection_signal_unsubscribe(connection(), subscription);
    g_source_destroy(cancelled);
    g_source_unref(cancelled);
    // The subscription's data is released through the context; it must not outlive wait.
    while (!wait.subscriptionReleased) g_main_context_iteration(context.get(), TRUE);
    g_main_context_pop_thread_default(context.get());

    // A prompt the user left unanswered until the time ran out is a refusal, not a silent service.
    if (error != nullptr && !expired()) fail(error);
    if (error != nullptr) g_error_free(error);
    PromptOutcome outcome;
    outcome.confirmed = wait.completed && !wait.dismissed;
    if (outcome.confirmed) outcome.result = std::move(wait.result);
    return outcome;
}

Paths objectPaths(GVariant* array) {
    gsize count = 0;
    const std::unique_ptr<const gchar*, GFree> paths(g_variant_get_objv(array, &count));
    return Paths(paths.get(), paths.get() + count);
}

Paths childPaths(GVariant* tuple, gsize index) {
    const VariantPtr array(g_variant_get_child_value(tuple, index));
    return objectPaths(array.get());
}

Paths without(const Paths& paths, const Paths& removed) {
    Paths kept;
    for (const auto& path : paths) {
        if (std::find(removed.begin(), removed.end(), path) == removed.end()) kept.push_back(path);
    }
    return kept;
}

struct Found {
    Paths unlocked;
    Paths locked;
};

// Sees locked items too: their attributes are readable without unlocking.
Found search(const Operation& operation, const std::string* key) {
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", kSchemaName);
    if (key != nullptr) g_variant_builder_add(&attributes, "{ss}", kKeyAttribute, key->c_str());
    const auto reply = operation.call(kServicePath, kServiceInterface, "SearchItems",
                                      g_variant_new("(a{ss})", &attributes), "(aoao)");
    return {childPaths(reply.get(), 0), childPaths(reply.get(), 1)};
}

// Unlocks items or collections, through the service's prompt if it asks for one; returns those that stay
// locked.
Paths unlock(const Operation& operation, const Paths& objects) {
    std::vector<const char*> raw;
    for (const auto& object : objects) raw.push_back(object.c_str());
    raw.push_back(nullptr);
    const auto reply =
        operation.call(kServicePath, kServiceInterface, "Unlock", g_variant_new("(^ao)", raw.data()), "(aoo)");
    auto stillLocked = without(objects, childPaths(reply.get(), 0));
    const char* promptPath = nullptr;
    g_variant_get_child(reply.get(), 1, "&o", &promptPath);
    if (stillLocked.empty() || promptPath == kNoObject) return stillLocked;

    const auto outcome = operation.prompt(promptPath);
    if (outcome.confirmed && g_variant_is_of_type(outcome.result.get(), G_VARIANT_TYPE("ao"))) {
        stillLocked = without(stillLocked, objectPaths(outcome.result.get()));
    }
    return stillLocked;
}

void unlockAllOrRaise(const Operation& operation, const Paths& locked) {
    if (!locked.empty() && !unlock(operation, locked).empty()) throw SecureStoreLockedError();
}

bool collectionLocked(const Operation& operation, const char* collection) {
    const auto reply = operation.call(collection, "org.freedesktop.DBus.Properties", "Get",
                                      g_variant_new("(ss)", kCollectionInterface, "Locked"), "(v)");
    const VariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
    const VariantPtr locked(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(locked.get(), G_VARIANT_TYPE_BOOLEAN)) operation.fail("odd answer about a lock");
    return g_variant_get_boolean(locked.get()) != FALSE;
}

ItemPtr loadItem(const Operation& operation, const std::string& path, SecretItemFlags flags) {
    GError* error = nullptr;
    ItemPtr item(secret_item_new_for_dbus_path_sync(operation.service(), path.c_str(), flags,
                                                    operation.cancellable(), &error));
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

void deleteItem(const Operation& operation, const std::string& path) {
    GError* error = nullptr;
    const auto reply = operation.tryCall(path.c_str(), kItemInterface, "Delete", nullptr, "(o)", &error);
    // Deleted meanwhile by someone else: just as good.
    if (error != nullptr && itemVanished(error) && !operation.expired()) {
        g_error_free(error);
        return;
    }
    operation.failIf(error);
    const char* promptPath = nullptr;
    g_variant_get(reply.get(), "(&o)", &promptPath);
    if (promptPath != kNoObject && !operation.prompt(promptPath).confirmed) {
        if (operation.expired()) operation.fail(nullptr);  // the timeout
        operation.fail("the deletion was not confirmed");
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
        for (auto it = items.rbegin(); it != items.rend(); ++it) list = g_list_prepend(list, it->get());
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

    const auto alias = operation.call(kServicePath, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"),
                                      "(o)");
    const char* collection = nullptr;
    g_variant_get(alias.get(), "(&o)", &collection);
    // Without a default collection libsecret creates one (the service asks for its password).
    const bool haveDefault = collection != kNoObject;
    if (haveDefault && collectionLocked(operation, collection)) unlockAllOrRaise(operation, {collection});

    const HashTablePtr attributes(secret_attributes_build(&appSchema(), kKeyAttribute, key.c_str(), nullptr));
    const ValuePtr secret(secret_value_new(value.c_str(), static_cast<gssize>(value.size()), "text/plain"));
    GError* error = nullptr;
    secret_service_store_sync(operation.service(), &appSchema(), attributes.get(),
                              haveDefault ? collection : SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(),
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
