// Runs in a D-Bus session of its own (CTest starts it with dbus-run-session) in which this program itself
// owns the Secret Service's name, on a second connection: first as a service that never answers, then as
// one whose unlock prompt nobody answers. Every call must end at the store's time limit.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "platform/libsecret_store.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLockedItem = "/org/freedesktop/secrets/collection/login/1";
constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
constexpr const char* kPrompt = "/org/freedesktop/secrets/prompt/p1";

class FakeSecretService {
public:
    enum class Mode { Silent, PromptNobodyAnswers };

    explicit FakeSecretService(Mode mode) : mode_(mode) {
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
        filter_ = g_dbus_connection_add_filter(connection_, &FakeSecretService::filter, this, nullptr);
        // Not queued behind a real owner: the test needs the name to itself.
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.secrets", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, &error);
        if (reply == nullptr) {
            failure_ = std::string("cannot request the name: ") + error->message;
            g_error_free(error);
            return;
        }
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        if (result != 1) failure_ = "another program owns org.freedesktop.secrets on this bus";
    }

    FakeSecretService(const FakeSecretService&) = delete;
    FakeSecretService& operator=(const FakeSecretService&) = delete;

    ~FakeSecretService() {
        if (connection_ == nullptr) return;
        g_dbus_connection_remove_filter(connection_, filter_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }

    // Empty when the fake owns the name.
    const std::string& failure() const { return failure_; }
    void setMode(Mode mode) { mode_ = mode; }
    int promptsShown() const { return promptsShown_; }
    int promptsDismissed() const { return promptsDismissed_; }

private:
    // Runs on the connection's worker thread and answers there; no main loop needed.
    static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data) {
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) return message;
        auto* self = static_cast<FakeSecretService*>(data);
        if (self->mode_ != Mode::Silent) self->answer(connection, message);
        g_object_unref(message);
        return nullptr;
    }

    void answer(GDBusConnection* connection, GDBusMessage* call) {
        const std::string member = g_dbus_message_get_member(call);
        GVariant* body = nullptr;
        if (member == "GetAll") {
            body = g_variant_new_parsed("(@a{sv} {},)");
        } else if (member == "Get") {
            body = g_variant_new_parsed("(<true>,)");  // the collection's Locked property
        } else if (member == "SearchItems") {
            body = g_variant_new("(@ao^ao)", g_variant_new_objv(nullptr, 0),
                                 std::vector<const char*>{kLockedItem, nullptr}.data());
        } else if (member == "Unlock") {
            body = g_variant_new("(@aoo)", g_variant_new_objv(nullptr, 0), kPrompt);
        } else if (member == "ReadAlias") {
            body = g_variant_new("(o)", kCollection);
        } else if (member == "Prompt") {
            ++promptsShown_;
            body = g_variant_new("()");  // and never a Completed signal
        } else if (member == "Dismiss") {
            ++promptsDismissed_;
            body = g_variant_new("()");
        }
        if ((g_dbus_message_get_flags(call) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) != 0) {
            if (body != nullptr) g_variant_unref(g_variant_ref_sink(body));
            return;
        }
        GDBusMessage* reply = body != nullptr
                                  ? g_dbus_message_new_method_reply(call)
                                  : g_dbus_message_new_method_error(call, "org.freedesktop.DBus.Error.UnknownMethod",
                                                                    "The fake does not know %s", member.c_str());
        if (body != nullptr) g_dbus_message_set_body(reply, body);
        g_dbus_connection_send_message(connection, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(reply);
    }

    std::atomic<Mode> mode_;
    std::atomic<int> promptsShown_ = 0;
    std::atomic<int> promptsDismissed_ = 0;
    GDBusConnection* connection_ = nullptr;
    guint filter_ = 0;
    std::string failure_;
};

struct Operation {
    std::string action;
    std::function<void(LibsecretStore&)> call;
};

const std::vector<Operation>& everyOperation() {
    static const std::vector<Operation> operations = {
        {"read an entry", [](LibsecretStore& store) { store.read("unresponsive"); }},
        {"read all entries", [](LibsecretStore& store) { store.readAll(); }},
        {"write an entry", [](LibsecretStore& store) { store.write("unresponsive", "value"); }},
        {"delete an entry", [](LibsecretStore& store) { store.remove("unresponsive"); }},
    };
    return operations;
}

// The message of the PlatformError the call raised, or why there was none.
std::string platformErrorOf(const Operation& operation, LibsecretStore& store) {
    try {
        operation.call(store);
        return "no error";
    } catch (const PlatformError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return std::string("another error: ") + error.what();
    }
}

TEST(SecretServiceUnresponsiveTest, AServiceThatNeverAnswersFailsEveryCallAtTheLimit) {
    FakeSecretService service(FakeSecretService::Mode::Silent);
    ASSERT_EQ(service.failure(), "");
    LibsecretStore store(300ms);
    for (const auto& operation : everyOperation()) {
        EXPECT_EQ(platformErrorOf(operation, store),
                  "Secret Service failed to " + operation.action + ": it did not answer within 300 milliseconds");
    }
}

TEST(SecretServiceUnresponsiveTest, TheLimitIsToldInSecondsWhenWhole) {
    FakeSecretService service(FakeSecretService::Mode::Silent);
    ASSERT_EQ(service.failure(), "");
    LibsecretStore store(1s);
    EXPECT_EQ(platformErrorOf(everyOperation().front(), store),
              "Secret Service failed to read an entry: it did not answer within 1 second");
}

// Where the prompt must be shown, the search and unlock calls before it take part of the limit: on a loaded
// machine under the sanitizers they alone can take 300 ms.
constexpr auto kLimitPastThePrompt = 1s;

// A person may see the prompt: at the limit it is withdrawn and the store counts as locked.
TEST(SecretServiceUnresponsiveTest, AnUnansweredUnlockPromptIsDismissedAndCountsAsLocked) {
    FakeSecretService service(FakeSecretService::Mode::PromptNobodyAnswers);
    ASSERT_EQ(service.failure(), "");
    LibsecretStore store(kLimitPastThePrompt);
    for (const auto& operation : everyOperation()) {
        EXPECT_THROW(operation.call(store), SecureStoreLockedError) << operation.action;
    }
    EXPECT_EQ(service.promptsShown(), 4);
    // The store sends Dismiss without waiting for an answer; give it time to arrive.
    for (int wait = 0; wait < 100 && service.promptsDismissed() < service.promptsShown(); ++wait) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(service.promptsDismissed(), 4);
}

TEST(SecretServiceUnresponsiveTest, AServiceThatAnswersAgainIsUsedAgain) {
    FakeSecretService service(FakeSecretService::Mode::Silent);
    ASSERT_EQ(service.failure(), "");
    LibsecretStore store(kLimitPastThePrompt);
    EXPECT_EQ(platformErrorOf(everyOperation().front(), store),
              "Secret Service failed to read an entry: it did not answer within 1 second");
    service.setMode(FakeSecretService::Mode::PromptNobodyAnswers);
    EXPECT_THROW(store.read("unresponsive"), SecureStoreLockedError);
    EXPECT_EQ(service.promptsShown(), 1);
}

}  // namespace
}  // namespace zelvio
