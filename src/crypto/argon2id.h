#pragma once
// Argon2id, RFC 9106, version 0x13.

#include <cstdint>

#include "base/bytes.h"

namespace zelvio {

inline constexpr std::size_t kArgon2idSaltSize = 16;

struct Argon2idParams {
    std::uint32_t memoryKiB = 0;
    std::uint32_t iterations = 0;
    std::uint32_t parallelism = 1;
};

// One lane and a 16-byte salt only (the library's limits), a tag of 16 bytes or more. Anything else,
// or memory under 8 KiB or zero passes, raises ArgumentError.
SecretBytes argon2id(ByteView password, ByteView salt, const Argon2idParams& params, std::size_t length);

}  // namespace zelvio
