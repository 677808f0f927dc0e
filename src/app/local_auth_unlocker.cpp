#include "app/local_auth_unlocker.h"

#include <utility>

#include "state/worker.h"

namespace zelvio {

LocalAuthUnlocker::LocalAuthUnlocker(std::shared_ptr<DeviceAuth> deviceAuth) : deviceAuth_(std::move(deviceAuth)) {}

QCoro::Task<bool> LocalAuthUnlocker::unlock() {
    // Both calls may ask the system over the bus and wait for the user, so neither runs on the UI thread.
    auto ask = [deviceAuth = deviceAuth_] {
        return deviceAuth->supported() && deviceAuth->authenticate(kUnlockReason);
    };
    co_return co_await onWorker(&context_, std::move(ask));
}

}  // namespace zelvio
