#pragma once
// A device authentication that answers as a test says and remembers the reasons it was asked with.

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device_auth.h"

namespace zelvio::testing {

class ScriptedDeviceAuth : public DeviceAuth {
public:
    ScriptedDeviceAuth(bool supported, bool passes) : canAsk(supported), passes(passes) {}

    bool supported() const override { return canAsk; }
    bool authenticate(const std::string& reason) override {
        const std::lock_guard answer(prompt);
        const std::lock_guard lock(mutex_);
        reasons_.push_back(reason);
        return passes;
    }
    std::vector<std::string> reasons() const {
        const std::lock_guard lock(mutex_);
        return reasons_;
    }
    std::size_t prompts() const { return reasons().size(); }

    std::atomic<bool> canAsk;
    std::atomic<bool> passes;
    // While a test holds it, the answer waits, as for a user still looking at the prompt.
    std::mutex prompt;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> reasons_;
};

}  // namespace zelvio::testing
