/*
 * Fills buffers from OpenSSL's random generator; the two allocating functions size a buffer first
 * and hand it to fillRandom.
 */
#include "crypto/random.h"

#include <openssl/rand.h>

#include <algorithm>
#include <climits>

#include "base/errors.h"

namespace zelvio {

void fillRandom(std::span<std::uint8_t> out) {
    while (!out.empty()) {
        // RAND_bytes takes an int count, so a longer span needs several rounds, and an empty one
        // none.
        const std::size_t chunk = std::min<std::size_t>(out.size(), INT_MAX);
        if (RAND_bytes(out.data(), static_cast<int>(chunk)) != 1) throw StateError("Secure random source failed");
        out = out.subspan(chunk);
    }
}

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    fillRandom(out);
    return out;
}

SecretBytes randomSecret(std::size_t count) {
    SecretBytes out(count);
    fillRandom(out);
    return out;
}

}  // namespace zelvio
