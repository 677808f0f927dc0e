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
#include "support/fake_bus_service.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;

constexpr const char* kLockedItem = "/org/freedesktop/secrets/collection/login/1";
constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
constexpr const char* kPrompt = "/org/freedesktop/secrets/prompt/p1";

class FakeSecretService {
public:
    enum class Mode { Silent, PromptNobodyAnswers };

    explicit FakeSecretService(Mode mode)
        : mode_(mode), service_("org.freedesktop.secrets", [this](GDBusMessage* call) { return answer(call); }) {}

    // Empty when the fake owns the name.
    const std::string& failure() const { return service_.failure(); }
    void setMode(Mode mode) { mode_ = mode; }
    int promptsShown() const { return promptsShown_; }
    int promptsDismissed() const { return promptsDismissed_; }

private:
    testing::BusAnswer answer(GDBusMessage* call) {
        if (mode_ == Mode::Silent) return testing::BusAnswer::silence();
        const std::string member = g_dbus_message_get_member(call);
        if (member == "GetAll") return testing::BusAnswer::reply(g_variant_new_parsed("(@a{sv} {},)"));
        // The collection's Locked property.
        if (member == "Get") return testing::BusAnswer::reply(g_variant_new_parsed("(<true>,)"));
        if (member == "SearchItems") {
            return testing::BusAnswer::reply(g_variant_new("(@ao^ao)", g_variant_new_objv(nullptr, 0),
                                                           std::vector<const char*>{kLockedItem, nullptr}.data()));
        }
        if (member == "Unlock") {
            return testing::BusAnswer::reply(g_variant_new("(@aoo)", g_variant_new_objv(nullptr, 0), kPrompt));
        }
        if (member == "ReadAlias") return testing::BusAnswer::reply(g_variant_new("(o)", kCollection));
        if (member == "Prompt") {
            ++promptsShown_;
            return testing::BusAnswer::reply(nullptr);  // and never a Completed signal
        }
        if (member == "Dismiss") {
            ++promptsDismissed_;
            return testing::BusAnswer::reply(nullptr);
        }
        return testing::BusAnswer::error("org.freedesktop.DBus.Error.UnknownMethod",
                                         "The fake does not know " + member);
    }

    std::atomic<Mode> mode_;
    std::atomic<int> promptsShown_ = 0;
    std::atomic<int> promptsDismissed_ = 0;
    testing::FakeBusService service_;  // last: it answers calls with everything above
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
