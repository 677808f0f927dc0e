#pragma once
// The relying-party directory the authentication host publishes: a JSON document signed with Ed25519 over a
// canonical text that the phone rebuilds from the parsed rows, so formatting and extra members do not matter.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "crypto/ed25519.h"
#include "platform/service_config.h"
#include "scan_login/trusted_relying_party.h"

namespace zelvio {

class RelyingPartyDirectory {
public:
    // A directory is good for a day and may be dated a minute ahead of the phone's clock.
    static constexpr std::int64_t kMaxAgeSeconds = 86400;
    static constexpr std::int64_t kMaxClockSkewSeconds = 60;
    static constexpr std::string_view kSignatureContext = "ZELVIO-RP-DIRECTORY-V1";
    static constexpr std::chrono::milliseconds kSyncLimit{8000};

    RelyingPartyDirectory(const Ed25519PublicKey& publicKey, std::string serviceDomain)
        : publicKey_(publicKey), serviceDomain_(std::move(serviceDomain)) {}

    // The built-in key is configured as 64 hex digits; anything else raises ArgumentError.
    static Ed25519PublicKey publicKeyFromHex(std::string_view hex);

    // The document's rows, in array order, once its form, age and signature check out against `now` (whole
    // seconds; the fraction is dropped). Any failure raises FormatError naming the first check that failed.
    [[nodiscard]] std::vector<TrustedRelyingParty> verify(const Json& document,
                                                          std::chrono::system_clock::time_point now) const;

    // The signed text: {"issuedAt":..,"parties":[..]} as compact JSON, with the object elements of `parties`
    // reduced to accountIssuer, id, name, origin (absent ones null) and sorted by id. A non-integer id raises
    // FormatError.
    static std::string canonicalPayload(std::int64_t issuedAt, const Json& parties);

    // Fetches https://<auth host>/api/zelvio/relying-parties with a client of its own (within `limit`), verifies it
    // against the system clock and merges its rows. Never fails: any error leaves the table as it was.
    void sync(const ServiceConfig& config, TrustedRelyingParties& parties,
              std::chrono::milliseconds limit = kSyncLimit) const noexcept;
    // sync() with the directory key the settings name; a key that is not 64 hex digits merges nothing.
    static void syncConfigured(const ServiceConfig& config, TrustedRelyingParties& parties,
                               std::chrono::milliseconds limit = kSyncLimit) noexcept;

private:
    TrustedRelyingParty party(const Json& row) const;

    Ed25519PublicKey publicKey_;
    std::string serviceDomain_;
};

}  // namespace zelvio
