#pragma once
// Searching, unlocking, prompting and deleting go straight to the service's D-Bus interface: libsecret's
// lookups report a locked item as a missing one, and its prompt handling waits for the service even after
// cancellation. libsecret still opens the encrypted session and carries the secrets.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/call_time_limit.h"
#include "platform/glib_support.h"

namespace zelvio::secret_service {

// The attributes that mark the app's items.
inline constexpr const char* kKeyAttribute = "key";
inline constexpr const char* kSchemaName = "app.vesk.zelvio";

using Paths = std::vector<std::string>;

// Raised inside a call when an item found by its search is gone; a fresh search is consistent again.
struct ItemVanished {
    ErrorPtr error;
};

// What a prompt came to. result is the service's answer when the user went through with it.
struct PromptOutcome {
    bool confirmed = false;
    VariantPtr result;
};

// One store call: the service, the watchdog, and the action named in its error messages.
class Operation {
public:
    Operation(std::chrono::milliseconds limit, std::string_view action);

    SecretService* service() const { return service_.get(); }
    GCancellable* cancellable() const { return watchdog_.cancellable(); }
    bool expired() const { return watchdog_.expired(); }
    GDBusConnection* connection() const { return g_dbus_proxy_get_connection(G_DBUS_PROXY(service_.get())); }
    const char* busName() const { return g_dbus_proxy_get_name(G_DBUS_PROXY(service_.get())); }

    // Takes ownership of error. Once the time is up every failure is the timeout.
    [[noreturn]] void fail(GError* error) const;
    [[noreturn]] void fail(std::string_view message) const;
    void failIf(GError* error) const {
        if (error != nullptr) fail(error);
    }
    // For errors about an item a search just found.
    void failIfItemFailed(GError* error) const;

    // parameters is floating and consumed. Null and error set on failure.
    VariantPtr tryCall(const char* path, const char* interface, const char* method, GVariant* parameters,
                       const char* replyType, GError** error, GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NONE) const;
    VariantPtr call(const char* path, const char* interface, const char* method, GVariant* parameters,
                    const char* replyType) const;

    PromptOutcome prompt(const char* promptPath) const;

private:
    VariantPtr tryCallOn(const char* destination, const char* path, const char* interface, const char* method,
                         GVariant* parameters, const char* replyType, GError** error,
                         GDBusCallFlags flags = G_DBUS_CALL_FLAGS_NONE) const;

    std::chrono::milliseconds limit_;
    std::string action_;
    Watchdog watchdog_;
    ServicePtr service_;
};

struct Found {
    Paths unlocked;
    Paths locked;
};

// The app's items, under key or all of them when key is null. Sees locked items too: their attributes
// are readable without unlocking.
Found search(const Operation& operation, const std::string* key);

// Unlocks items or collections, through the service's prompt if it asks for one; returns those that stay
// locked.
Paths unlock(const Operation& operation, const Paths& objects);
void unlockAllOrRaise(const Operation& operation, const Paths& locked);

// Nothing when the service has no default collection.
std::optional<std::string> defaultCollection(const Operation& operation);
bool collectionLocked(const Operation& operation, const std::string& collection);

// Through the service's prompt if it asks for one.
void deleteItem(const Operation& operation, const std::string& path);

Paths without(const Paths& paths, const Paths& removed);

}  // namespace zelvio::secret_service
