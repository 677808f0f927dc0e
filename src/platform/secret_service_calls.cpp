#include "platform/secret_service_calls.h"

#include <algorithm>
#include <utility>

#include "base/errors.h"

namespace zelvio::secret_service {
namespace {

constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
// The object path the service answers with when no prompt (or no collection) is involved.
constexpr std::string_view kNoObject = "/";
// Our own limit ends every call; no D-Bus timeout of its own.
constexpr int kNoDbusTimeout = G_MAXINT;

std::string describe(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 != 0) return std::to_string(ms) + " milliseconds";
    return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
}

// gnome-keyring's answer about an item that another client deleted after a search found it.
bool itemVanished(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT);
}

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

void onPromptSubscriptionReleased(gpointer data) {
    static_cast<PromptWait*>(data)->subscriptionReleased = true;
}

void wakeContext(GCancellable*, gpointer context) {
    g_main_context_wakeup(static_cast<GMainContext*>(context));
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

}  // namespace

Operation::Operation(std::chrono::milliseconds limit, std::string_view action)
    : limit_(limit), action_(action), watchdog_(limit) {
    // Maps the service's error names onto SECRET_ERROR before the first direct call answers.
    static_cast<void>(SECRET_ERROR);
    GError* error = nullptr;
    service_.reset(secret_service_get_sync(SECRET_SERVICE_NONE, cancellable(), &error));
    if (!service_) fail(error);
}

void Operation::fail(GError* error) const {
    ErrorPtr owned(error);
    const std::string prefix = "Secret Service failed to " + action_ + ": ";
    if (expired()) throw PlatformError(prefix + "it did not answer within " + describe(limit_));
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) throw SecureStoreLockedError();
    if (!owned) throw PlatformError(prefix + "unknown error");
    // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: ..." reads better without the error name.
    g_dbus_error_strip_remote_error(owned.get());
    throw PlatformError(prefix + owned->message);
}

void Operation::fail(std::string_view message) const {
    throw PlatformError("Secret Service failed to " + action_ + ": " + std::string(message));
}

void Operation::failIfItemFailed(GError* error) const {
    if (error != nullptr && itemVanished(error) && !expired()) throw ItemVanished{ErrorPtr(error)};
    failIf(error);
}

VariantPtr Operation::tryCall(const char* path, const char* interface, const char* method, GVariant* parameters,
                              const char* replyType, GError** error, GDBusCallFlags flags) const {
    return tryCallOn(busName(), path, interface, method, parameters, replyType, error, flags);
}

VariantPtr Operation::call(const char* path, const char* interface, const char* method, GVariant* parameters,
                           const char* replyType) const {
    GError* error = nullptr;
    auto reply = tryCall(path, interface, method, parameters, replyType, &error);
    failIf(error);
    return reply;
}

VariantPtr Operation::tryCallOn(const char* destination, const char* path, const char* interface, const char* method,
                                GVariant* parameters, const char* replyType, GError** error,
                                GDBusCallFlags flags) const {
    return VariantPtr(g_dbus_connection_call_sync(connection(), destination, path, interface, method, parameters,
                                                  replyType != nullptr ? G_VARIANT_TYPE(replyType) : nullptr, flags,
                                                  kNoDbusTimeout, cancellable(), error));
}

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
    // A handler, not a cancellable source: a source destroyed while the watchdog's thread cancels can leak.
    // Disconnecting waits for a handler still running on that thread.
    const gulong wakeOnCancel = g_cancellable_connect(cancellable(), G_CALLBACK(wakeContext), context.get(), nullptr);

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
    g_cancellable_disconnect(cancellable(), wakeOnCancel);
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

Found search(const Operation& operation, const std::string* key) {
    GVariantBuilder attributes;
    g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&attributes, "{ss}", "xdg:schema", kSchemaName);
    if (key != nullptr) g_variant_builder_add(&attributes, "{ss}", kKeyAttribute, key->c_str());
    const auto reply =
        operation.call(kServicePath, kServiceInterface, "SearchItems", g_variant_new("(a{ss})", &attributes), "(aoao)");
    return {childPaths(reply.get(), 0), childPaths(reply.get(), 1)};
}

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

std::optional<std::string> defaultCollection(const Operation& operation) {
    const auto reply =
        operation.call(kServicePath, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
    const char* collection = nullptr;
    g_variant_get(reply.get(), "(&o)", &collection);
    if (collection == kNoObject) return std::nullopt;
    return collection;
}

bool collectionLocked(const Operation& operation, const std::string& collection) {
    const auto reply = operation.call(collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                      g_variant_new("(ss)", kCollectionInterface, "Locked"), "(v)");
    const VariantPtr boxed(g_variant_get_child_value(reply.get(), 0));
    const VariantPtr locked(g_variant_get_variant(boxed.get()));
    if (!g_variant_is_of_type(locked.get(), G_VARIANT_TYPE_BOOLEAN)) operation.fail("odd answer about a lock");
    return g_variant_get_boolean(locked.get()) != FALSE;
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

Paths without(const Paths& paths, const Paths& removed) {
    Paths kept;
    for (const auto& path : paths) {
        if (std::find(removed.begin(), removed.end(), path) == removed.end()) kept.push_back(path);
    }
    return kept;
}

}  // namespace zelvio::secret_service
