#pragma once
// Builders for the byte strings in published test vectors.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace zelvio::test {

inline Bytes text(std::string_view value) {
    const ByteView view = asBytes(value);
    return Bytes(view.begin(), view.end());
}

inline Bytes repeated(std::uint8_t value, std::size_t count) {
    return Bytes(count, value);
}

template <class Container>
std::string hexOf(const Container& bytes) {
    return toHex(ByteView(bytes.data(), bytes.size()));
}

// For keys, nonces and signatures, whose size is part of the type.
template <std::size_t N>
std::array<std::uint8_t, N> fixedFromHex(std::string_view hex) {
    const Bytes bytes = fromHex(hex);
    if (bytes.size() != N) throw std::invalid_argument("fixture of " + std::to_string(bytes.size()) + " bytes");
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// Lets a failing table case print as its name instead of a byte dump; pull it into the test's
// namespace with `using test::PrintTo;`.
template <class Case>
requires requires(const Case& c) {
    { c.name } -> std::convertible_to<const char*>;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace zelvio::test
