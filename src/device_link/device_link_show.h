#pragma once
// The showing phone's side of a device link: after device authentication, the vault, sign-in keys and backup
// credentials are captured, sealed under a fresh PIN and parked at the relay under a new circle; a newer circle
// replaces the old one, whose envelope is then deleted. Blocking; the page and zelvio-cli drive it from a worker.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "base/bytes.h"
#include "core/vault_contents.h"
#include "device_link/device_link_api.h"
#include "device_link/device_link_payload.h"
#include "platform/device_auth.h"
#include "scan_login/scan_login_key_store.h"
#include "scan_login/trusted_relying_party.h"
#include "security/backup_credentials.h"

namespace zelvio {

using DeviceLinkClock = std::function<std::chrono::system_clock::time_point()>;

// What the showing phone shows: the circle's packet and the PIN that opens its envelope.
struct DeviceLinkCircle {
    DeviceLinkPayload payload;
    SecretString pin;

    std::int64_t secondsLeft(std::chrono::system_clock::time_point now) const;
};

struct DeviceLinkShowSources {
    // Asked before every circle where the device supports it; none where there is no such thing (zelvio-cli).
    DeviceAuth* deviceAuth = nullptr;
    std::function<VaultContents()> readVault;
    std::function<std::optional<BackupCredentials>()> readBackup;
    ScanLoginKeyStore* keys = nullptr;
    const TrustedRelyingParties* parties = nullptr;
};

class DeviceLinkShow {
public:
    static constexpr std::int64_t kLifetimeSeconds = 600;

    DeviceLinkShow(DeviceLinkApi& relay, DeviceLinkShowSources sources, DeviceLinkClock clock);

    // A new circle, parked at the relay; the one shown before is deleted there, its failure ignored. Any failure
    // before the upload completes raises and keeps the circle shown before as the current one.
    const DeviceLinkCircle& next();
    const std::optional<DeviceLinkCircle>& current() const { return current_; }
    // Deletes the current circle's envelope at the relay; raises the relay's error and keeps it then.
    void close();

private:
    DeviceLinkApi& relay_;
    DeviceLinkShowSources sources_;
    DeviceLinkClock clock_;
    std::optional<DeviceLinkCircle> current_;
};

}  // namespace zelvio
