#pragma once
// A device authentication that answers as a test says and remembers the reasons it was asked with.

#include <mutex>
#include <string>
#include <vector>

#include "platform/device_auth.h"

namespace zelvio::testing {

class ScriptedDeviceAuth : public DeviceAuth {
public:
    ScriptedDeviceAuth(bool supported, bool passes) : supported_(supported), passes_(passes) {}

    bool supported() const override { return supported_; }
    bool authenticate(const std::string& reason) override {
        const std::lock_guard lock(mutex_);
        reasons_.push_back(reason);
        return passes_;
    }
    std::vector<std::string> reasons() const {
        const std::lock_guard lock(mutex_);
        return reasons_;
    }

private:
    bool supported_;
    bool passes_;
    mutable std::mutex mutex_;
    std::vector<std::string> reasons_;
};

}  // namespace zelvio::testing
