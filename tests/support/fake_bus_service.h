#pragma once
// A D-Bus service played by the test itself, on a connection of its own to the session bus (the private one
// dbus-run-session gives the test): it owns a well-known name and answers each method call through its handler,
// on GDBus's worker thread, so no main loop is needed.

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>

namespace zelvio::testing {

// What the service does with one call.
struct BusAnswer {
    // The reply's body (floating), or null for an empty one; an error answer has none.
    GVariant* body = nullptr;
    // When set, a D-Bus error reply with this name.
    std::string errorName;
    std::string errorMessage;
    bool silent = false;

    static BusAnswer reply(GVariant* body) { return {body, {}, {}, false}; }
    static BusAnswer error(std::string name, std::string message) {
        return {nullptr, std::move(name), std::move(message), false};
    }
    static BusAnswer silence() { return {nullptr, {}, {}, true}; }
};

class FakeBusService {
public:
    using Handler = std::function<BusAnswer(GDBusMessage* call)>;

    FakeBusService(const char* name, Handler handler) : handler_(std::move(handler)) {
        GError* error = nullptr;
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (address != nullptr) {
            connection_ = g_dbus_connection_new_for_address_sync(
                address,
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                  G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            g_free(address);
        }
        if (connection_ == nullptr) {
            failure_ = std::string("cannot connect to the session bus: ") + error->message;
            g_error_free(error);
            return;
        }
        filter_ = g_dbus_connection_add_filter(connection_, &FakeBusService::filter, this, nullptr);
        // Not queued behind a real owner: the test needs the name to itself.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply == nullptr) {
            failure_ = std::string("cannot request the name: ") + error->message;
            g_error_free(error);
            return;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        if (result != 1) failure_ = std::string("another program owns ") + name + " on this bus";
    }

    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    // Closing the connection gives the name up.
    ~FakeBusService() {
        if (connection_ == nullptr) return;
        g_dbus_connection_remove_filter(connection_, filter_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }

    // Empty when the fake owns the name.
    const std::string& failure() const { return failure_; }

private:
    static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data) {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
        static_cast<FakeBusService*>(data)->answer(connection, message);
        g_object_unref(message);
        return nullptr;
    }

    void answer(GDBusConnection* connection, GDBusMessage* call) const {
        const BusAnswer answer = handler_(call);
        const bool expectsReply = (g_dbus_message_get_flags(call) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0;
        GDBusMessage* reply = nullptr;
        if (answer.silent || !expectsReply) {
            if (answer.body != nullptr) g_variant_unref(g_variant_ref_sink(answer.body));
            return;
        }
        if (!answer.errorName.empty()) {
            reply =
                g_dbus_message_new_method_error_literal(call, answer.errorName.c_str(), answer.errorMessage.c_str());
        } else {
            reply = g_dbus_message_new_method_reply(call);
            if (answer.body != nullptr) g_dbus_message_set_body(reply, answer.body);
        }
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
    }

    Handler handler_;
    GDBusConnection* connection_ = nullptr;
    guint filter_ = 0;
    std::string failure_;
};

}  // namespace zelvio::testing
