#pragma once
// The two random values that find and unlock a cloud copy: the vault identifier names the copy, the bearer token
// authorises access to it. Handed to the user as the recovery kit, a small JSON text that holds nothing else.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zelvio {

inline constexpr std::size_t kBackupVaultIdBytes = 16;  // 22 characters
inline constexpr std::size_t kBackupTokenBytes = 32;    // 43 characters
inline constexpr std::string_view kRecoveryKitFormat = "ZelvioRecoveryKit1";
// The largest kit file read: a kit is under 200 bytes, so anything near this is some other file.
inline constexpr std::size_t kMaxRecoveryKitFileBytes = std::size_t{16} * 1024;

// `count` secure random bytes in base64url without "=" padding.
SecretString randomBase64Url(std::size_t count);

struct BackupCredentials {
    std::string vaultId;
    SecretString token;

    // The kit: {"format", "endpoint", "vaultId", "token"} in that order, two-space indentation, one key per line,
    // ": " between key and value, no line break at the end.
    SecretString toRecoveryKit(std::string_view endpoint) const;
    // A text that is not JSON raises the parser's FormatError; anything but an object with the right "format" and
    // string "vaultId" and "token" raises FormatError "Invalid Zelvio recovery kit". The kit's "endpoint" is not
    // read: the app talks to its own.
    static BackupCredentials fromRecoveryKit(std::string_view text);

    bool operator==(const BackupCredentials&) const = default;
};

BackupCredentials generateBackupCredentials();
SecretString generateBackupToken();

}  // namespace zelvio
