#pragma once

#include <cstddef>
#include <span>

#include "base/bytes.h"

namespace zelvio {

// Cryptographically secure random bytes (OpenSSL's DRBG seeded by the kernel).
void fillRandom(std::span<std::uint8_t> out);
Bytes randomBytes(std::size_t count);
SecretBytes randomSecret(std::size_t count);

}  // namespace zelvio
