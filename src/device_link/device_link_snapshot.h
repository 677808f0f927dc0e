#pragma once
// What a device link carries: every account, every login, the sign-in keys and the backup credentials of the
// showing phone, as one JSON document that only ever leaves the phone sealed under the PIN.

#include <optional>
#include <vector>

#include "base/bytes.h"
#include "core/auth_account.h"
#include "core/json.h"
#include "core/login_item.h"
#include "core/vault_contents.h"
#include "scan_login/scan_login_key_store.h"
#include "scan_login/trusted_relying_party.h"
#include "security/backup_credentials.h"

namespace zelvio {

struct DeviceLinkSnapshot {
    std::vector<AuthAccount> accounts{};
    std::vector<LoginItem> logins{};
    std::vector<ScanLoginCredential> scanLoginKeys{};
    std::optional<BackupCredentials> backup{};

    // The keys are the stored seeds of the accounts' eligible pairs (exportScanLoginKeys).
    static DeviceLinkSnapshot capture(std::vector<AuthAccount> accounts, std::optional<BackupCredentials> backup,
                                      ScanLoginKeyStore& keyStore, const TrustedRelyingParties& parties,
                                      std::vector<LoginItem> logins);

    // {"v":1,"format":"ZelvioDeviceLink1","accounts":[..],"logins":[..],"scanLoginKeys":[..]} and "backup":
    // {"vaultId","token"} only when there are backup credentials.
    Json toJson() const;
    // Compact UTF-8 in wiping memory.
    SecretBytes encode() const;
    // The JSON reader's FormatError for malformed text; FormatError "Invalid Zelvio device-link snapshot" for a
    // document that is not an object or whose "accounts" or "logins" is not an array, "Unsupported Zelvio
    // device-link snapshot" for another "v" or "format"; the item readers' errors for a bad element. Keys and
    // backup credentials of another shape read as none.
    static DeviceLinkSnapshot decode(ByteView bytes);

    // `local` with this snapshot's items in it: an item replaces the local one with its id or its natural key (issuer
    // and label of an account; title, username and url of a login; trimmed, lower-cased), keeping its place; items
    // that match nothing stay, new ones go to the end.
    VaultContents mergedVault(const VaultContents& local) const;
};

}  // namespace zelvio
