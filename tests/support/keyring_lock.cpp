#include "support/keyring_lock.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace zelvio::test {
namespace {

constexpr const char* kService = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kLoginCollection = "/org/freedesktop/secrets/collection/login";
// The daemon answers in milliseconds; this only keeps a broken session from hanging a test.
constexpr int kCallTimeoutMs = 5000;

struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

[[noreturn]] void fail(const std::string& action, GError* error) {
    const std::string message = action + ": " + (error != nullptr ? error->message : "no answer");
    if (error != nullptr) g_error_free(error);
    throw std::runtime_error(message);
}

ConnectionPtr sessionBus() {
    GError* error = nullptr;
    ConnectionPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) fail("connect to the session bus", error);
    return bus;
}

// parameters is floating and consumed.
VariantPtr call(GDBusConnection* bus, const char* path, const char* interface, const char* method, GVariant* parameters,
                const char* replyType, const std::string& action) {
    GError* error = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(bus, kService, path, interface, method, parameters,
                                                 G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                 nullptr, &error));
    if (!reply) fail(action, error);
    return reply;
}

}  // namespace

void lockLoginKeyring() {
    const auto bus = sessionBus();
    const char* paths[] = {kLoginCollection, nullptr};
    const auto reply = call(bus.get(), kServicePath, "org.freedesktop.Secret.Service", "Lock",
                            g_variant_new("(^ao)", paths), "(aoo)", "lock the login keyring");
    if (!loginKeyringLocked()) throw std::runtime_error("lock the login keyring: it is still unlocked");
}

void unlockLoginKeyring() {
    const auto bus = sessionBus();
    // A plain session: the password travels unencrypted over the private test bus, which is fine here.
    const auto opened =
        call(bus.get(), kServicePath, "org.freedesktop.Secret.Service", "OpenSession",
             g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)", "open a Secret Service session");
    const char* session = nullptr;
    g_variant_get_child(opened.get(), 1, "&o", &session);

    static const char password[] = "\n";
    GVariant* secret =
        g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1),
                      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, sizeof password - 1, 1), "text/plain");
    std::string failure;
    try {
        call(bus.get(), kServicePath, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
             "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", kLoginCollection, secret), "()",
             "unlock the login keyring");
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    GError* closeError = nullptr;
    VariantPtr closed(g_dbus_connection_call_sync(bus.get(), kService, session, "org.freedesktop.Secret.Session",
                                                  "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                  nullptr, &closeError));
    if (closeError != nullptr) g_error_free(closeError);
    if (!failure.empty()) throw std::runtime_error(failure);
    if (loginKeyringLocked()) throw std::runtime_error("unlock the login keyring: it is still locked");
}

bool loginKeyringLocked() {
    const auto bus = sessionBus();
    const auto reply = call(bus.get(), kLoginCollection, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)",
                            "read whether the login keyring is locked");
    GVariant* boxed = nullptr;
    g_variant_get(reply.get(), "(v)", &boxed);
    const VariantPtr value(boxed);
    if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
        throw std::runtime_error("read whether the login keyring is locked: not a boolean");
    }
    return g_variant_get_boolean(value.get()) != FALSE;
}

}  // namespace zelvio::test
