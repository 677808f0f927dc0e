#pragma once
// The per-website, per-account Ed25519 sign-in keys: kept as seeds in the system's secure store, created on
// first approval, never deleted, and copied to another phone through a device link.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "core/auth_account.h"
#include "core/json.h"
#include "scan_login/trusted_relying_party.h"

namespace zelvio {

class SecureStore;

struct ScanLoginCredential {
    std::int64_t relyingPartyId = 0;
    std::string accountLabel;  // exactly as stored in the account
    SecretBytes seed;          // 32 bytes

    // {"relyingPartyId":..,"accountLabel":..,"seed":"<standard Base64>"}
    Json toJson() const;
    // "seed" first: not a string raises TypeError, not 32 bytes of Base64 FormatError "Invalid scan-login
    // credential seed"; then the id (an integer) and the label (a string), else TypeError.
    static ScanLoginCredential fromJson(const Json& object);
};

// ArgumentError for the first credential that cannot be stored: an id outside 1-255 or a seed other than 32 bytes.
void validateScanLoginCredentials(const std::vector<ScanLoginCredential>& credentials);

class ScanLoginKeyStore {
public:
    virtual ~ScanLoginKeyStore() = default;
    // Nothing when no seed is stored; a stored value that is not 32 bytes of Base64 raises
    // ScanLoginException "Invalid OS-protected sign-in credential".
    virtual std::optional<SecretBytes> readSeed(std::uint8_t relyingPartyId, std::string_view accountLabel) = 0;
    // Creates or replaces. A seed other than 32 bytes raises ArgumentError "Ed25519 seed must contain 32 bytes".
    virtual void writeSeed(std::uint8_t relyingPartyId, std::string_view accountLabel, ByteView seed) = 0;
    // Writes each credential in list order, one after another, once validateScanLoginCredentials passed them all:
    // a bad one raises its ArgumentError before anything is written.
    void importAll(const std::vector<ScanLoginCredential>& credentials);
};

// Seeds in the secure store under "zelvio_scan_login_ed25519_v2_<id>_<sha256 hex of the UTF-8 label>".
class OsScanLoginKeyStore : public ScanLoginKeyStore {
public:
    explicit OsScanLoginKeyStore(SecureStore& store) : store_(store) {}

    static std::string storageKey(std::uint8_t relyingPartyId, std::string_view accountLabel);

    std::optional<SecretBytes> readSeed(std::uint8_t relyingPartyId, std::string_view accountLabel) override;
    void writeSeed(std::uint8_t relyingPartyId, std::string_view accountLabel, ByteView seed) override;

private:
    SecureStore& store_;
};

// For a device-link snapshot: per account in list order, per table row in table order, the stored seed of
// every eligible pair. A stored seed of the wrong length fails the whole export.
std::vector<ScanLoginCredential> exportScanLoginKeys(ScanLoginKeyStore& store, const TrustedRelyingParties& parties,
                                                     const std::vector<AuthAccount>& accounts);

}  // namespace zelvio
