#pragma once
// What a website's sign-in channel says about itself, read and cross-checked against the packet the phone
// scanned and the trusted relying party it names. Pure: no network, no storage.

#include <chrono>
#include <string>
#include <vector>

#include "core/json.h"
#include "scan_login/scan_login_payload.h"
#include "scan_login/trusted_relying_party.h"

namespace zelvio {

struct ScanLoginContext {
    TrustedRelyingParty relyingParty;
    std::string origin;     // as the website reported it
    std::string userAgent;  // empty when the website sent none
    std::string matchCode;
    std::vector<std::string> matchChoices;  // four codes
};

// FormatError "Zelvio sign-in request has expired" once `now` has reached the packet's expiry.
void requireFreshScanLogin(const ScanLoginPayload& payload, std::chrono::system_clock::time_point now);

// The channel's "context" answer. It must name the packet's channel, expiry, match code and browser key and
// the party's origin, and the packet must still be fresh at `now`; FormatError names the first check that
// failed. Match choices the website sends are used only when they are four distinct two-digit codes holding
// the true one; otherwise they are derived from the packet.
ScanLoginContext readScanLoginContext(const Json& answer, const ScanLoginPayload& payload,
                                      const TrustedRelyingParty& party, std::chrono::system_clock::time_point now);

}  // namespace zelvio
