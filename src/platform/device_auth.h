#pragma once
// Asking the person holding the phone to prove it is them (fingerprint or the device's PIN) before a sensitive
// step such as approving a sign-in.

#include <string>

namespace zelvio {

class DeviceAuth {
public:
    virtual ~DeviceAuth() = default;
    // Whether this device can ask at all; where it cannot, a sign-in approval goes ahead unasked and an unlock
    // fails.
    virtual bool supported() const = 0;
    // Blocks until the user answers, so run it off the UI thread. True only when they passed; a failed request is
    // false too.
    virtual bool authenticate(const std::string& reason) = 0;
};

}  // namespace zelvio
