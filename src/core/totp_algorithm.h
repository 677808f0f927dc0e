#pragma once

#include <string_view>

namespace zelvio {

enum class TotpAlgorithm { sha1, sha256, sha512 };

// Case-insensitive "SHA1", "SHA256" or "SHA512"; anything else raises FormatError quoting the text as given.
TotpAlgorithm parseTotpAlgorithm(std::string_view text);

// "SHA1", "SHA256" or "SHA512".
std::string_view wireName(TotpAlgorithm algorithm);

}  // namespace zelvio
