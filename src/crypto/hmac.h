#pragma once

#include "base/bytes.h"

namespace zelvio {

enum class HashAlgorithm { sha1, sha256, sha512 };

// HMAC of data under key (an empty key is valid); 20, 32 or 64 bytes.
Bytes hmac(HashAlgorithm hash, ByteView key, ByteView data);

}  // namespace zelvio
