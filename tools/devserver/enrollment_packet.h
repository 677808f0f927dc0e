#pragma once
// The 77-byte enrollment packet an issuing website shows as a circle or hands over in an import link, so the
// app adds the account.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zelvio::devserver {

// "ZELV", version 1, SHA-1, 6 digits, a 30-second period, the two times (0 = never expires), the 20-byte secret,
// issuer and label, and zero filler. The issuer and label together take at most 38 bytes; more raises
// std::invalid_argument, as does a secret of another size.
Bytes enrollmentPacket(std::string_view issuer, std::string_view label, ByteView secret, std::uint32_t issuedAt,
                       std::uint32_t expiresAt);

// zelvio://totp/add?payload=<the packet in unpadded base64url>
std::string enrollmentLink(ByteView packet);

}  // namespace zelvio::devserver
