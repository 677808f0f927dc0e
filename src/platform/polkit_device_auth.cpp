#include "platform/polkit_device_auth.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/call_time_limit.h"
#include "platform/glib_handles.h"

namespace zelvio {
namespace {

constexpr const char* kAuthorityName = "org.freedesktop.PolicyKit1";
constexpr const char* kAuthorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* kAuthorityInterface = "org.freedesktop.PolicyKit1.Authority";
constexpr guint32 kAllowUserInteraction = 1;
// Unique per caller is enough, and every check has a connection of its own.
constexpr const char* kCancellationId = "zelvio-unlock";
// The watchdog ends every call; no D-Bus timeout of its own.
constexpr int kNoDbusTimeout = G_MAXINT;

// Field 22 of /proc/self/stat, the clock ticks from boot to this process's start: polkit compares it with its own
// reading, so a recycled pid is never taken for this process.
std::optional<std::uint64_t> processStartTime() {
    std::ifstream file("/proc/self/stat");
    std::string stat;
    if (!std::getline(file, stat)) return std::nullopt;
    // Field 2, the command name, is in parentheses and may hold spaces and parentheses itself.
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skipped;
    for (int field = 3; field < 22; ++field) {
        if (!(fields >> skipped)) return std::nullopt;
    }
    std::uint64_t startTime = 0;
    if (!(fields >> startTime)) return std::nullopt;
    return startTime;
}

// A connection of its own, so the authority sees one caller per check; null when there is no bus.
ConnectionPtr connect(const std::string& busAddress, GCancellable* cancellable) {
    std::unique_ptr<gchar, GFree> systemBus;
    const char* address = busAddress.c_str();
    if (busAddress.empty()) {
        systemBus.reset(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancellable, nullptr));
        if (!systemBus) return nullptr;
        address = systemBus.get();
    }
    return ConnectionPtr(g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, nullptr));
}

// parameters is floating and consumed. Null on any failure, an error answer included. The bus may start polkitd
// on the first call, as systems do that activate it on demand.
VariantPtr callAuthority(GDBusConnection* connection, const char* method, GVariant* parameters, const char* replyType,
                         GCancellable* cancellable) {
    return VariantPtr(g_dbus_connection_call_sync(connection, kAuthorityName, kAuthorityPath, kAuthorityInterface,
                                                  method, parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE,
                                                  kNoDbusTimeout, cancellable, nullptr));
}

bool listsUnlockAction(GVariant* reply) {
    const VariantPtr actions(g_variant_get_child_value(reply, 0));
    const gsize count = g_variant_n_children(actions.get());
    for (gsize index = 0; index < count; ++index) {
        const VariantPtr action(g_variant_get_child_value(actions.get(), index));
        const char* actionId = nullptr;
        g_variant_get_child(action.get(), 0, "&s", &actionId);
        if (g_strcmp0(actionId, kPolkitUnlockAction) == 0) return true;
    }
    return false;
}

GVariant* thisProcess(std::uint64_t startTime) {
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&details, "{sv}", "pid", g_variant_new_uint32(static_cast<guint32>(getpid())));
    g_variant_builder_add(&details, "{sv}", "start-time", g_variant_new_uint64(startTime));
    g_variant_builder_add(&details, "{sv}", "uid", g_variant_new_int32(static_cast<gint32>(getuid())));
    return g_variant_new("(sa{sv})", "unix-process", &details);
}

}  // namespace

bool PolkitDeviceAuth::supported() const {
    const Watchdog watchdog(limits_.query);
    const ConnectionPtr connection = connect(busAddress_, watchdog.cancellable());
    if (!connection) return false;
    const VariantPtr reply = callAuthority(connection.get(), "EnumerateActions", g_variant_new("(s)", ""),
                                           "(a(ssssssuuua{ss}))", watchdog.cancellable());
    return reply && listsUnlockAction(reply.get());
}

bool PolkitDeviceAuth::authenticate(const std::string& /*reason*/) {
    const std::optional<std::uint64_t> startTime = processStartTime();
    if (!startTime) return false;
    const Watchdog watchdog(limits_.authentication);
    const ConnectionPtr connection = connect(busAddress_, watchdog.cancellable());
    if (!connection) return false;
    GVariantBuilder noDetails;
    g_variant_builder_init(&noDetails, G_VARIANT_TYPE("a{ss}"));
    const VariantPtr reply =
        callAuthority(connection.get(), "CheckAuthorization",
                      g_variant_new("(@(sa{sv})sa{ss}us)", thisProcess(*startTime), kPolkitUnlockAction, &noDetails,
                                    kAllowUserInteraction, kCancellationId),
                      "((bba{ss}))", watchdog.cancellable());
    if (!reply) {
        // The agent's dialog would stay open for nobody.
        if (watchdog.expired()) {
            const Watchdog cancelWatchdog(limits_.query);
            callAuthority(connection.get(), "CancelCheckAuthorization", g_variant_new("(s)", kCancellationId), "()",
                          cancelWatchdog.cancellable());
        }
        return false;
    }
    // Not authorized covers a refusal, a dismissed dialog and a challenge nobody could answer (no agent).
    const VariantPtr result(g_variant_get_child_value(reply.get(), 0));
    gboolean authorized = FALSE;
    g_variant_get_child(result.get(), 0, "b", &authorized);
    return authorized != FALSE;
}

}  // namespace zelvio
