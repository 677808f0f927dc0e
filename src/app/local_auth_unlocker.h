#pragma once

#include <QObject>

#include <memory>

#include "app/app_unlocker.h"
#include "platform/device_auth.h"

namespace zelvio {

// What the device's prompt tells the user it is asking for.
inline constexpr const char* kUnlockReason = "Unlock your Zelvio codes";

// Unlocks with the device's own authentication (fingerprint or the user's password); a device that cannot ask
// never unlocks.
class LocalAuthUnlocker final : public AppUnlocker {
public:
    explicit LocalAuthUnlocker(std::shared_ptr<DeviceAuth> deviceAuth);

    QCoro::Task<bool> unlock() override;

private:
    std::shared_ptr<DeviceAuth> deviceAuth_;
    // Where the answer comes back to; an answer arriving after the unlocker is gone is dropped.
    QObject context_;
};

}  // namespace zelvio
