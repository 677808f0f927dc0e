#pragma once
// Argon2id, RFC 9106, version 0x13.

#include <cstdint>

#include "base/bytes.h"

namespace zelvio {

struct Argon2idParams {
    std::uint32_t memoryKiB = 0;
    std::uint32_t iterations = 0;
    std::uint32_t parallelism = 1;
};

SecretBytes argon2id(ByteView password, ByteView salt, const Argon2idParams& params, std::size_t length);

}  // namespace zelvio
