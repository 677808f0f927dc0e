#pragma once
// The websites the phone talks to and approves sign-ins for: a built-in table that a signed directory can
// grow but never shrink, every origin an https origin under the one trusted service domain.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/auth_account.h"

namespace zelvio {

struct TrustedRelyingParty {
    std::uint8_t id = 0;  // as carried in sign-in packets, 1-255
    std::string name;     // shown on the approval screen and in the device-authentication prompt
    std::string origin;   // the website's https origin, e.g. https://host
    std::string accountIssuer;

    bool operator==(const TrustedRelyingParty&) const = default;

    // The origin with its path replaced by /api/auth/scan/channel/<channelIdHex>/<action>. An origin that is
    // not an absolute URI with a host raises ArgumentError.
    std::string channelEndpoint(std::string_view channelIdHex, std::string_view action) const;
};

// https, a non-empty host, no port but 443, and the lower-cased host equal to `serviceDomain` or ending with
// "." + `serviceDomain`. An empty domain trusts nothing.
bool trustedOrigin(std::string_view origin, std::string_view serviceDomain);

// "https://" + the lower-cased host + ":port" unless the port is absent or 443. Anything but https with a
// host, no user information, a path of "" or "/", no query and no fragment raises FormatError "Invalid
// relying-party origin".
std::string canonicalOrigin(std::string_view uri);
bool sameOrigin(std::string_view a, std::string_view b);

// One table per process. It only ever gains rows, so concurrent directory merges cannot disagree.
class TrustedRelyingParties {
public:
    // The seven built-in rows, on hosts under `serviceDomain`; the admin row lives on `authHost`, which serves
    // the directory. A domain or host that fails the trusted-origin rule raises ArgumentError.
    TrustedRelyingParties(std::string serviceDomain, std::string_view authHost);

    // FormatError "This sign-in provider is not trusted by Zelvio" when the id is absent.
    TrustedRelyingParty require(std::uint8_t id) const;

    // Adds each row whose id is absent and whose origin is trusted; the first row seen for an id wins.
    void mergeDirectory(const std::vector<TrustedRelyingParty>& parties);

    // The rows in insertion order.
    std::vector<TrustedRelyingParty> all() const;

    const std::string& serviceDomain() const noexcept { return serviceDomain_; }

private:
    const std::string serviceDomain_;
    mutable std::mutex mutex_;
    std::vector<TrustedRelyingParty> parties_;
};

// Whether `account` may approve sign-ins for `party`: its trimmed label and issuer are non-empty and the issuer
// is the party's account issuer, or one of the older spellings of "Form Wright".
bool isTrustedScanLoginAccount(const TrustedRelyingParty& party, const AuthAccount& account);

}  // namespace zelvio
