#pragma once
// The device link as the link-device page drives it: the two flows over the relay, the vault file, the sign-in keys
// and the backup credentials in the app, canned answers in the screenshots. Each call blocks; the page makes them on
// a worker, and calls of one service take turns.

#include <memory>

#include "base/bytes.h"
#include "device_link/device_link_import.h"
#include "device_link/device_link_show.h"
#include "platform/device_auth.h"
#include "platform/secure_store.h"
#include "platform/service_config.h"
#include "scan_login/trusted_relying_party.h"
#include "security/encrypted_vault.h"

namespace zelvio {

class DeviceLinkService {
public:
    virtual ~DeviceLinkService() = default;

    // A new circle parked at the relay, after device authentication; the circle shown before is deleted there.
    virtual DeviceLinkCircle nextCircle() = 0;
    // Deletes the shown circle's envelope at the relay; nothing without one.
    virtual void closeCircle() = 0;
    // Imports the circle's snapshot, opened with `pin`; `confirm` is asked when the vault holds anything.
    virtual DeviceLinkImportOutcome importCircle(const DeviceLinkPayload& payload, const SecretString& pin,
                                                 const DeviceLinkImport::Confirmation& confirm) = 0;
};

struct DeviceLinkPlaces {
    std::shared_ptr<SecureStore> secureStore;
    EncryptedVault vault;
    ServiceConfig services;
    std::shared_ptr<DeviceAuth> deviceAuth;
    std::shared_ptr<const TrustedRelyingParties> parties;
    DeviceLinkClock clock;
};

// The flows over HTTPS to the relay of `places.services`, on the vault file and the secure store.
std::shared_ptr<DeviceLinkService> openDeviceLink(DeviceLinkPlaces places);

}  // namespace zelvio
