#include "security/os_vault_key_store.h"

#include "base/base64.h"
#include "base/errors.h"
#include "platform/secure_store.h"

namespace zelvio {

std::optional<SecretBytes> OsVaultKeyStore::readKey() {
    std::optional<std::string> stored = store_->read(kVaultMasterKeyEntry);
    if (!stored) return std::nullopt;
    Bytes decoded;
    try {
        decoded = fromBase64(*stored);
    } catch (...) {
        wipeString(*stored);
        throw;
    }
    wipeString(*stored);
    SecretBytes key(decoded.begin(), decoded.end());
    secureWipe(decoded.data(), decoded.size());
    if (key.size() != kVaultKeySize) throw StateError("Invalid OS vault key");
    return key;
}

void OsVaultKeyStore::writeKey(ByteView key) {
    if (key.size() != kVaultKeySize) throw ArgumentError("Vault key must be 256 bits");
    std::string encoded = toBase64(key);
    try {
        store_->write(kVaultMasterKeyEntry, encoded);
    } catch (...) {
        wipeString(encoded);
        throw;
    }
    wipeString(encoded);
}

}  // namespace zelvio
