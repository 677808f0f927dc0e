#pragma once
// The scanning phone's side of a device link: the envelope fetched with the circle's token, opened with the PIN
// the user types, the snapshot merged into the vault (after asking, when the vault holds anything), its sign-in keys
// and backup credentials installed, and the envelope deleted at the relay. Blocking; the page and zelvio-cli drive
// it from a worker, answering the PIN entry and the confirmation through callbacks.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "base/bytes.h"
#include "core/vault_contents.h"
#include "device_link/device_link_api.h"
#include "device_link/device_link_payload.h"
#include "scan_login/scan_login_key_store.h"
#include "security/secure_backup_credential_store.h"

namespace zelvio {

struct DeviceLinkImportTargets {
    // The vault as it is now, and a change applied to the vault as it is when the change is written.
    std::function<VaultContents()> readVault;
    std::function<void(const std::function<VaultContents(VaultContents)>&)> commitVault;
    ScanLoginKeyStore* keys = nullptr;
    SecureBackupCredentialStore* backup = nullptr;
};

// The snapshot's own items, not the merged vault.
struct DeviceLinkCounts {
    std::size_t accounts = 0;
    std::size_t logins = 0;
    std::size_t signInKeys = 0;

    // "Linked N accounts, M passwords, K sign-in keys."
    std::string message() const;
};

enum class DeviceLinkImportStatus {
    linked,
    pinCancelled,
    pinMalformed,  // shown as kMalformedPinMessage; nothing was sent
    declined,      // the envelope stays at the relay until it expires
};

inline constexpr const char* kMalformedPinMessage = "PIN must be exactly 6 digits";

struct DeviceLinkImportOutcome {
    DeviceLinkImportStatus status = DeviceLinkImportStatus::linked;
    DeviceLinkCounts counts;  // when linked
};

class DeviceLinkImport {
public:
    // Nothing when the user cancelled.
    using PinEntry = std::function<std::optional<SecretString>()>;
    // True to replace matching items; asked only when the vault holds an account or a login.
    using Confirmation = std::function<bool()>;

    DeviceLinkImport(DeviceLinkApi& relay, DeviceLinkImportTargets targets);

    // Raises the relay's, the envelope's and the snapshot's errors before anything is written; the snapshot's
    // sign-in keys are checked before the vault is replaced. A failure after that (the key store, the backup store,
    // the relay's delete) leaves what was done before it.
    DeviceLinkImportOutcome run(const DeviceLinkPayload& payload, const PinEntry& askPin, const Confirmation& confirm);

private:
    DeviceLinkApi& relay_;
    DeviceLinkImportTargets targets_;
};

}  // namespace zelvio
