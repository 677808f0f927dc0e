#pragma once
// The Base32 text form of secrets: RFC 4648 alphabet, written without padding.

#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zelvio {

// Case-insensitive; whitespace, "-" and "=" anywhere are ignored and leftover bits dropped. Nothing left, or any
// other character, raises FormatError "Secret must be RFC4648 Base32".
Bytes decodeBase32(std::string_view text);
// The same into memory that is wiped when released, for key material.
SecretBytes decodeBase32Secret(std::string_view text);
// Upper case, no padding. Empty input raises FormatError "Secret must not be empty".
std::string encodeBase32(ByteView bytes);

}  // namespace zelvio
