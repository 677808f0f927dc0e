#pragma once
// The exact bytes an approval signs. The website rebuilds them from its own view of the channel, so every
// field and length is fixed.

#include <cstdint>
#include <string_view>

#include "base/bytes.h"
#include "scan_login/scan_login_payload.h"

namespace zelvio {

// "ZELVIO-SCAN-LOGIN-V1\0", the packet's party id, channel id, browser key and expiry, the lengths, the TOTP
// counter, canonicalOrigin(origin), the label and the TOTP code. A too long origin or label, an empty label, a
// code other than 6 or 8 digits or a negative counter raises FormatError "Invalid enrolled-factor approval".
// The bytes hold the TOTP code, so they live in wiping memory.
SecretBytes buildApprovalChallenge(const ScanLoginPayload& payload, std::string_view origin,
                                   std::string_view accountLabel, std::string_view totp, std::int64_t totpCounter);

}  // namespace zelvio
