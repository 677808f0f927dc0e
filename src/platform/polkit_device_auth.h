#pragma once
// Device authentication on the desktop: polkit's authority has the session's own authentication agent ask for the
// user's password or fingerprint, for an action of the app's own.

#include <chrono>
#include <string>
#include <utility>

#include "platform/device_auth.h"

namespace zelvio {

// Declared in the app's .policy file (auth_self), with the message the agent shows.
inline constexpr const char* kPolkitUnlockAction = "app.vesk.zelvio.unlock";

class PolkitDeviceAuth : public DeviceAuth {
public:
    struct Limits {
        // Whether the authority answers and knows the action.
        std::chrono::milliseconds query = std::chrono::seconds(5);
        // The user may take their time over a password.
        std::chrono::milliseconds authentication = std::chrono::minutes(5);
    };

    // The authority on the system bus; or on the bus at busAddress (a D-Bus address), for tests.
    PolkitDeviceAuth() : PolkitDeviceAuth(std::string(), Limits()) {}
    PolkitDeviceAuth(std::string busAddress, Limits limits) : busAddress_(std::move(busAddress)), limits_(limits) {}

    // True when the authority answers within the query limit and knows the unlock action.
    bool supported() const override;
    // The agent shows the action's own message, not reason: polkit refuses any details, the message among them,
    // from a caller that is not root (or the action's owner). False when the user declines or dismisses the
    // dialog, when nobody can be asked, and at the time limit, where the check is withdrawn.
    bool authenticate(const std::string& reason) override;

private:
    std::string busAddress_;
    Limits limits_;
};

}  // namespace zelvio
