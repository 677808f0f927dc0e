#pragma once
// Error texts of libraries may quote what they were given; this hides the secrets among it.

#include <span>
#include <string>
#include <string_view>

namespace zelvio {

// `text` with every stretch that an occurrence of a secret covers replaced by "[hidden]"; overlapping and
// adjacent occurrences become one. Secrets under 4 bytes are left alone: too short to be a token, hiding them
// would garble the text.
std::string withoutSecrets(std::string_view text, std::span<const std::string_view> secrets);

}  // namespace zelvio
