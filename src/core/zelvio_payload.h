#pragma once
// The 77-byte enrollment packet an issuing service shows as a circle or passes in an import link, read
// into an account. The app never writes these packets.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "core/auth_account.h"

namespace zelvio {

class ZelvioPayload {
public:
    static constexpr std::size_t kPacketSize = 77;

    // Raises FormatError with a fixed message at the first failed check; callers sort failures by its words.
    // `now` decides expiry, in whole seconds.
    static AuthAccount decode(ByteView packet, std::chrono::system_clock::time_point now);
    // The packet as unpadded base64url text (103 characters).
    static AuthAccount decodeBase64Url(std::string_view text, std::chrono::system_clock::time_point now);
    // zelvio://totp/add?payload=PACKET or zelvio://import/PACKET; any other link raises
    // FormatError "Invalid Zelvio import link".
    static AuthAccount decodeDeepLink(std::string_view link, std::chrono::system_clock::time_point now);

    // 63-bit FNV-1a-style hash of issuer, label and Base32 secret as 16 lower-case hex digits.
    static std::string stableId(std::string_view issuer, std::string_view label, std::string_view base32Secret);
};

}  // namespace zelvio
