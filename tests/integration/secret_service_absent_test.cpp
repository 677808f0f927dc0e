// Runs with a session bus address that leads nowhere (set by CTest), as on a phone whose keyring
// daemon is missing: every operation must fail with a PlatformError, not hang or crash.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/libsecret_store.h"

namespace zelvio {
namespace {

struct Operation {
    std::string action;
    std::function<void(LibsecretStore&)> call;
};

TEST(SecretServiceAbsentTest, EveryOperationRaisesAClearPlatformError) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_STREQ(bus, "unix:path=/nonexistent/bus") << "run through ctest, which points the bus nowhere";

    const std::vector<Operation> operations = {
        {"read an entry", [](LibsecretStore& store) { store.read("absent-service"); }},
        {"read all entries", [](LibsecretStore& store) { store.readAll(); }},
        {"write an entry", [](LibsecretStore& store) { store.write("absent-service", "value"); }},
        {"delete an entry", [](LibsecretStore& store) { store.remove("absent-service"); }},
    };
    LibsecretStore store;
    for (const auto& operation : operations) {
        const std::string expectedStart = "Secret Service failed to " + operation.action + ": ";
        try {
            operation.call(store);
            ADD_FAILURE() << operation.action << " succeeded without a Secret Service";
        } catch (const PlatformError& error) {
            const std::string& message = error.message();
            EXPECT_TRUE(message.starts_with(expectedStart)) << message;
            // GLib's own explanation follows the prefix.
            EXPECT_GT(message.size(), expectedStart.size()) << message;
            EXPECT_EQ(error.description(), "PlatformException: " + message);
        }
    }
}

}  // namespace
}  // namespace zelvio
