#pragma once
// The passphrase-sealed export file, also the cloud backup's blob:
// magic (4) | salt (16) | nonce (12) | AES-256-GCM ciphertext | tag (16).
// "ZLX2" derives the key with Argon2id, the legacy "ZLX1" with PBKDF2-HMAC-SHA256; both are read,
// only "ZLX2" is written. Every call blocks (Argon2id fills 19 MiB): run it off the UI thread.

#include <string>
#include <vector>

#include "base/bytes.h"
#include "core/auth_account.h"
#include "core/login_item.h"
#include "core/vault_contents.h"

namespace zelvio {

inline constexpr std::size_t kExportSaltSize = 16;
inline constexpr std::size_t kExportMinPassphraseLength = 12;
// The largest export file read from a path a user gave: a vault of text never comes near it.
inline constexpr std::size_t kExportMaxFileSize = std::size_t{64} << 20;

class EncryptedExport {
public:
    static Bytes seal(const std::vector<AuthAccount>& accounts, const SecretString& passphrase,
                      const std::vector<LoginItem>& logins);
    static Bytes sealContents(const VaultContents& contents, const SecretString& passphrase);
    // The passphrase rule first, then "Invalid Zelvio export" for a short file or an unknown magic,
    // AuthenticationError for a wrong passphrase or any altered byte, "Invalid Zelvio export contents"
    // for a document that is not a vault, then the vault reader's own errors.
    static VaultContents openContents(ByteView bytes, const SecretString& passphrase);

    // At least 12 UTF-16 code units once leading and trailing white space is trimmed; ArgumentError otherwise.
    // The key is derived from the passphrase as typed, white space included.
    static void validatePassphrase(const SecretString& passphrase);
    // Argon2id v0x13, 19456 KiB, 2 passes, one lane, 32-byte key ("ZLX2").
    static SecretBytes derive(const SecretString& passphrase, ByteView salt);
    // PBKDF2-HMAC-SHA256, 250000 iterations, 32-byte key ("ZLX1").
    static SecretBytes deriveLegacy(const SecretString& passphrase, ByteView salt);
};

// What an import reports: "Imported 3 accounts", with ", 2 passwords" only when logins came too.
std::string importedSummary(const VaultContents& contents);
// What a restore from the cloud copy reports, in the same form: "Restored 3 accounts, 2 passwords".
std::string restoredSummary(const VaultContents& contents);

}  // namespace zelvio
