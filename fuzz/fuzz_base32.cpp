// Decoding accepts exactly the alphabet after dropping separators, yields 5 bits per character, and what
// encodeBase32 writes decodes back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "core/base32.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Separators are ASCII blanks, "-", "=" or non-ASCII spaces, so every ASCII letter or digit left is data.
std::size_t dataCharacters(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7') ? 1 : 0;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvio;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Bytes decoded;
    try {
        decoded = decodeBase32(text);
    } catch (const FormatError&) {
        return 0;
    }
    const std::size_t characters = dataCharacters(text);
    require(characters > 0);
    require(decoded.size() == characters * 5 / 8);
    if (decoded.empty()) return 0;
    const std::string encoded = encodeBase32(decoded);
    require(encoded.size() == (decoded.size() * 8 + 4) / 5);
    require(decodeBase32(encoded) == decoded);
    return 0;
}
