#pragma once
// The device link answered from memory, so the link-device page can be pictured without a relay: circles with a
// fixed PIN, and an import of a fixed snapshot that asks its question as the real one does.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>

#include "base/errors.h"
#include "state/device_link_service.h"

namespace zelvio {

class CannedDeviceLink final : public DeviceLinkService {
public:
    static constexpr const char* kPin = "482915";

    // `renewals` circles come after the first; the one after those is still being made when the page closes.
    CannedDeviceLink(std::int64_t now, int renewals) : now_(now), renewals_(renewals) {}

    // A circle for the other phone to scan.
    static DeviceLinkPayload circleAt(std::int64_t now, std::uint8_t seed) {
        return {Bytes(16, seed), SecretBytes(32, static_cast<std::uint8_t>(seed + 1)), now,
                now + DeviceLinkShow::kLifetimeSeconds};
    }

    DeviceLinkCircle nextCircle() override {
        std::unique_lock lock(mutex_);
        if (made_ > renewals_) {
            closedChanged_.wait(lock, [this] { return closed_; });
            throw NetworkError("The connection was closed");
        }
        ++made_;
        return {circleAt(now_, static_cast<std::uint8_t>(0x30 + made_)), SecretString(kPin)};
    }
    void closeCircle() override {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        closedChanged_.notify_all();
    }
    DeviceLinkImportOutcome importCircle(const DeviceLinkPayload& /*payload*/, const SecretString& pin,
                                         const DeviceLinkImport::Confirmation& confirm) override {
        if (pin != SecretString(kPin)) throw FormatError("Wrong PIN or damaged device-link data");
        if (!confirm()) return {DeviceLinkImportStatus::declined, {}};
        return {DeviceLinkImportStatus::linked, {.accounts = 3, .logins = 2, .signInKeys = 1}};
    }

private:
    std::int64_t now_;
    int renewals_;
    int made_ = 0;
    std::mutex mutex_;
    std::condition_variable closedChanged_;
    bool closed_ = false;
};

}  // namespace zelvio
