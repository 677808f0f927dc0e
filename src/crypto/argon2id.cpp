#include "crypto/argon2id.h"

#include <sodium.h>

#include "base/errors.h"

namespace zelvio {
namespace {

// sodium_init selects the AVX2/AVX-512 code of the memory-hard loop; without it the portable code
// runs, 1.7 times slower.
void initialiseSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw StateError("libsodium initialisation failed");
}

void checkArguments(ByteView password, ByteView salt, const Argon2idParams& params, std::size_t length) {
    static_assert(kArgon2idSaltSize == crypto_pwhash_SALTBYTES);
    if (params.parallelism != 1) throw ArgumentError("Argon2id supports one lane only");
    if (salt.size() != kArgon2idSaltSize) throw ArgumentError("Argon2id salt must be 16 bytes");
    if (length < crypto_pwhash_BYTES_MIN || length > crypto_pwhash_BYTES_MAX) {
        throw ArgumentError("Argon2id tag length out of range");
    }
    if (params.iterations < crypto_pwhash_OPSLIMIT_MIN) throw ArgumentError("Argon2id needs at least one pass");
    const std::size_t memoryBytes = std::size_t{params.memoryKiB} * 1024;
    if (memoryBytes < crypto_pwhash_MEMLIMIT_MIN || memoryBytes > crypto_pwhash_MEMLIMIT_MAX) {
        throw ArgumentError("Argon2id memory out of range");
    }
    if (password.size() > crypto_pwhash_PASSWD_MAX) throw ArgumentError("Argon2id password too long");
}

}  // namespace

SecretBytes argon2id(ByteView password, ByteView salt, const Argon2idParams& params, std::size_t length) {
    checkArguments(password, salt, params, length);
    initialiseSodium();
    SecretBytes tag(length);
    // libsodium declares the password pointer non-null, even for an empty password.
    static const char kEmpty = 0;
    const char* passwordData = password.empty() ? &kEmpty : reinterpret_cast<const char*>(password.data());
    // The arguments were checked above, so a failure here is the memory allocation.
    if (crypto_pwhash(tag.data(), tag.size(), passwordData, password.size(), salt.data(), params.iterations,
                      std::size_t{params.memoryKiB} * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw StateError("Argon2id failed: out of memory");
    }
    return tag;
}

}  // namespace zelvio
