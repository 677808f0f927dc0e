#pragma once
// Base64 in the two forms the product uses: standard with "=" padding (stored values, relay
// bodies) and base64url without padding (links, sign-in protocol, backup credentials).

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zelvio {

std::string toBase64(ByteView bytes);
// Standard alphabet, padding required; anything else raises FormatError.
Bytes fromBase64(std::string_view text);

std::string toBase64Url(ByteView bytes);
// URL alphabet; padding optional but, when present, correct.
Bytes fromBase64Url(std::string_view text);
// Unpadded base64url only, as links carry packets: non-empty, nothing but A-Z, a-z, 0-9, "-" and "_"
// (no padding, no white space); anything else raises FormatError.
Bytes fromUnpaddedBase64Url(std::string_view text);

}  // namespace zelvio
