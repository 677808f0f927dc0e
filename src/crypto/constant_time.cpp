#include "crypto/constant_time.h"

#include <openssl/crypto.h>

namespace zelvio {

bool constantTimeEqual(ByteView a, ByteView b) noexcept {
    // The length is not secret; only the contents are compared in constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace zelvio
