/*
 * Declares password-based key derivation whose output is held in SecretBytes.
 */
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace zelvio {

SecretBytes pbkdf2HmacSha256(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t length);

}  // namespace zelvio
