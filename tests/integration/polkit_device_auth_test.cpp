// Runs in a D-Bus session of its own (CTest starts it with dbus-run-session), a private bus on which this program
// itself plays polkit's authority, on a second connection, and the device authentication is pointed at that bus.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/polkit_device_auth.h"
#include "support/fake_bus_service.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using testing::BusAnswer;

// The limits the fakes are held to: short, as a silent authority costs the whole limit.
constexpr PolkitDeviceAuth::Limits kTestLimits{300ms, 300ms};

std::string testBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address != nullptr ? address : "";
}

// What the fake authority heard of one CheckAuthorization call.
struct Check {
    std::string sender;
    std::string subjectKind;
    std::map<std::string, std::string> subject;  // each detail printed with its type
    std::string actionId;
    std::map<std::string, std::string> details;
    guint32 flags = 0;
    std::string cancellationId;
};

// Plays org.freedesktop.PolicyKit1 as scripted: which actions it lists, and how it answers a check.
class FakeAuthority {
public:
    enum class Answer { Allowed, Denied, Dismissed, NoAgent, UnknownAction, Silent };

    FakeAuthority(Answer answer, std::vector<std::string> actions)
        : answer_(answer),
          actions_(std::move(actions)),
          service_("org.freedesktop.PolicyKit1", [this](GDBusMessage* call) { return handle(call); }) {}

    const std::string& failure() const { return service_.failure(); }
    std::vector<Check> checks() const {
        const std::lock_guard lock(mutex_);
        return checks_;
    }
    // Each as sender and cancellation id.
    std::vector<std::pair<std::string, std::string>> cancellations() const {
        const std::lock_guard lock(mutex_);
        return cancellations_;
    }

private:
    BusAnswer handle(GDBusMessage* call) {
        const std::string path = g_dbus_message_get_path(call);
        const std::string interface = g_dbus_message_get_interface(call);
        const std::string member = g_dbus_message_get_member(call);
        if (path != "/org/freedesktop/PolicyKit1/Authority" || interface != "org.freedesktop.PolicyKit1.Authority") {
            return BusAnswer::error("org.freedesktop.DBus.Error.UnknownObject", "No such object");
        }
        GVariant* parameters = g_dbus_message_get_body(call);
        if (member == "EnumerateActions") {
            return answer_ == Answer::Silent ? BusAnswer::silence() : BusAnswer::reply(actionList());
        }
        if (member == "CancelCheckAuthorization" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
            const char* id = nullptr;
            g_variant_get(parameters, "(&s)", &id);
            const std::lock_guard lock(mutex_);
            cancellations_.emplace_back(g_dbus_message_get_sender(call), id);
            return BusAnswer::reply(nullptr);
        }
        if (member == "CheckAuthorization" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("((sa{sv})sa{ss}us)"))) {
            record(g_dbus_message_get_sender(call), parameters);
            return checkAnswer();
        }
        return BusAnswer::error("org.freedesktop.DBus.Error.UnknownMethod", "The fake does not know " + member);
    }

    GVariant* actionList() const {
        GVariantBuilder list;
        g_variant_builder_init(&list, G_VARIANT_TYPE("a(ssssssuuua{ss})"));
        for (const auto& action : actions_) {
            g_variant_builder_add(&list, "(ssssssuuua{ss})", action.c_str(), "Unlock", "Unlock your Zelvio codes", "",
                                  "", "", 1u, 1u, 1u, nullptr);
        }
        return g_variant_new("(a(ssssssuuua{ss}))", &list);
    }

    void record(const char* sender, GVariant* parameters) {
        Check check;
        check.sender = sender;
        const char* kind = nullptr;
        GVariantIter* subject = nullptr;
        const char* actionId = nullptr;
        GVariantIter* details = nullptr;
        const char* cancellationId = nullptr;
        g_variant_get(parameters, "((&sa{sv})&sa{ss}u&s)", &kind, &subject, &actionId, &details, &check.flags,
                      &cancellationId);
        check.subjectKind = kind;
        check.actionId = actionId;
        check.cancellationId = cancellationId;
        const char* key = nullptr;
        GVariant* value = nullptr;
        while (g_variant_iter_loop(subject, "{&sv}", &key, &value)) {
            char* printed = g_variant_print(value, TRUE);
            check.subject[key] = printed;
            g_free(printed);
        }
        const char* detail = nullptr;
        const char* text = nullptr;
        while (g_variant_iter_loop(details, "{&s&s}", &detail, &text)) check.details[detail] = text;
        g_variant_iter_free(subject);
        g_variant_iter_free(details);
        const std::lock_guard lock(mutex_);
        checks_.push_back(std::move(check));
    }

    // The answers polkit gives: an agent's refusal and a dismissed dialog are both unauthorized, the latter marked;
    // a challenge is what is left when no agent could ask.
    BusAnswer checkAnswer() const {
        switch (answer_) {
            case Answer::Allowed:
                return BusAnswer::reply(g_variant_new_parsed("((true, false, @a{ss} {}),)"));
            case Answer::Denied:
                return BusAnswer::reply(g_variant_new_parsed("((false, false, @a{ss} {}),)"));
            case Answer::Dismissed:
                return BusAnswer::reply(g_variant_new_parsed("((false, false, {'polkit.dismissed': 'true'}),)"));
            case Answer::NoAgent:
                return BusAnswer::reply(g_variant_new_parsed("((false, true, @a{ss} {}),)"));
            case Answer::UnknownAction:
                return BusAnswer::error("org.freedesktop.PolicyKit1.Error.Failed",
                                        "Action app.vesk.zelvio.unlock is not registered");
            case Answer::Silent:
                break;
        }
        return BusAnswer::silence();
    }

    const Answer answer_;
    const std::vector<std::string> actions_;
    mutable std::mutex mutex_;
    std::vector<Check> checks_;
    std::vector<std::pair<std::string, std::string>> cancellations_;
    testing::FakeBusService service_;  // last: it answers calls with everything above
};

const std::vector<std::string> kWithUnlockAction = {"org.freedesktop.policykit.exec", "app.vesk.zelvio.unlock"};

// Field 22 of /proc/self/stat, read here on its own: the fields after the command name's closing parenthesis.
std::string startTimeOfThisProcess() {
    std::ifstream file("/proc/self/stat");
    const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::istringstream afterName(stat.substr(stat.rfind(')') + 1));
    const std::vector<std::string> fields{std::istream_iterator<std::string>(afterName),
                                          std::istream_iterator<std::string>()};
    return fields.at(22 - 3);
}

TEST(PolkitDeviceAuthTest, AuthenticationAnswersTrueOnlyWhenTheAuthorityAuthorizes) {
    struct Case {
        const char* name;
        FakeAuthority::Answer answer;
        bool authenticated;
    };
    const std::vector<Case> cases = {
        {"allowed", FakeAuthority::Answer::Allowed, true},
        {"denied", FakeAuthority::Answer::Denied, false},
        {"dialog dismissed", FakeAuthority::Answer::Dismissed, false},
        {"no agent to ask (a challenge)", FakeAuthority::Answer::NoAgent, false},
        {"action not registered", FakeAuthority::Answer::UnknownAction, false},
    };
    for (const auto& testCase : cases) {
        const FakeAuthority authority(testCase.answer, kWithUnlockAction);
        ASSERT_EQ(authority.failure(), "");
        PolkitDeviceAuth auth(testBus(), kTestLimits);
        EXPECT_EQ(auth.authenticate("Unlock your Zelvio codes"), testCase.authenticated) << testCase.name;
        EXPECT_EQ(authority.checks().size(), 1u) << testCase.name;
        EXPECT_EQ(authority.cancellations().size(), 0u) << testCase.name;
    }
}

// polkit takes the subject's start time to tell this process from a later one with the same pid, and it refuses
// any details (the message among them) from a caller that is not root.
TEST(PolkitDeviceAuthTest, TheCheckNamesThisProcessTheUnlockActionAndAllowsTheAgentToAsk) {
    const std::string startTime = startTimeOfThisProcess();
    // A command name that ends in a parenthesis and holds spaces must not shift the fields after it.
    char name[16] = {};
    prctl(PR_GET_NAME, name);
    prctl(PR_SET_NAME, "zel) 1 (2 3)");
    const FakeAuthority authority(FakeAuthority::Answer::Allowed, kWithUnlockAction);
    ASSERT_EQ(authority.failure(), "");
    PolkitDeviceAuth auth(testBus(), kTestLimits);
    EXPECT_TRUE(auth.authenticate("Approve sign-in to Postrix"));
    prctl(PR_SET_NAME, name);

    const std::vector<Check> checks = authority.checks();
    ASSERT_EQ(checks.size(), 1u);
    const Check& check = checks.front();
    EXPECT_EQ(check.subjectKind, "unix-process");
    const std::map<std::string, std::string> subject = {
        {"pid", "uint32 " + std::to_string(getpid())},
        {"start-time", "uint64 " + startTime},
        {"uid", std::to_string(getuid())},  // int32 is GVariant's default, printed without its type
    };
    EXPECT_EQ(check.subject, subject);
    EXPECT_EQ(check.actionId, "app.vesk.zelvio.unlock");
    EXPECT_EQ(check.details, (std::map<std::string, std::string>{}));
    EXPECT_EQ(check.flags, 1u);  // AllowUserInteraction
    EXPECT_NE(check.cancellationId, "");
}

// The user may be typing a password, but a check nobody answers must not hold the page for ever: at the limit it
// is withdrawn, from the same caller, so the agent's dialog closes.
TEST(PolkitDeviceAuthTest, ACheckUnansweredAtTheLimitIsCancelledAndFails) {
    const FakeAuthority authority(FakeAuthority::Answer::Silent, kWithUnlockAction);
    ASSERT_EQ(authority.failure(), "");
    PolkitDeviceAuth auth(testBus(), kTestLimits);
    EXPECT_FALSE(auth.authenticate("Unlock your Zelvio codes"));
    const std::vector<Check> checks = authority.checks();
    ASSERT_EQ(checks.size(), 1u);
    const auto cancellations = authority.cancellations();
    ASSERT_EQ(cancellations.size(), 1u);
    EXPECT_EQ(cancellations.front().first, checks.front().sender);
    EXPECT_EQ(cancellations.front().second, checks.front().cancellationId);
}

TEST(PolkitDeviceAuthTest, SupportedOnlyWhenTheAuthorityAnswersAndKnowsTheUnlockAction) {
    struct Case {
        const char* name;
        FakeAuthority::Answer answer;
        std::vector<std::string> actions;
        bool supported;
    };
    const std::vector<Case> cases = {
        {"knows the action", FakeAuthority::Answer::Allowed, kWithUnlockAction, true},
        {"action not installed", FakeAuthority::Answer::Allowed, {"org.freedesktop.policykit.exec"}, false},
        {"authority never answers", FakeAuthority::Answer::Silent, kWithUnlockAction, false},
    };
    for (const auto& testCase : cases) {
        const FakeAuthority authority(testCase.answer, testCase.actions);
        ASSERT_EQ(authority.failure(), "");
        const PolkitDeviceAuth auth(testBus(), kTestLimits);
        EXPECT_EQ(auth.supported(), testCase.supported) << testCase.name;
    }
}

// Nobody owns polkit's name on the bus, or there is no bus at all.
TEST(PolkitDeviceAuthTest, WithoutPolkitNothingIsSupportedAndNobodyIsAuthenticated) {
    for (const std::string& bus : {testBus(), std::string("unix:path=/nonexistent/bus")}) {
        PolkitDeviceAuth auth(bus, kTestLimits);
        EXPECT_FALSE(auth.supported()) << bus;
        EXPECT_FALSE(auth.authenticate("Unlock your Zelvio codes")) << bus;
    }
}

}  // namespace
}  // namespace zelvio
