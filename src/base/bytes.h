#pragma once
// Byte strings, secret byte strings that wipe their memory, and lower-case hex.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelvio {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Overwrites memory in a way the optimiser may not remove.
void secureWipe(void* data, std::size_t size) noexcept;

// Allocator that wipes every block before giving it back, so keys and plaintexts leave no copy
// behind, also when a vector grows.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        secureWipe(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>& /*other*/) const noexcept {
        return true;
    }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

inline ByteView asBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Wipes a std::string that held a secret (its heap block and its small-string buffer).
void wipeString(std::string& text) noexcept;

std::string toHex(ByteView bytes);
// The same hex written straight into wiping memory, for keys and tokens.
SecretString toSecretHex(ByteView bytes);
// Lower- or upper-case hex, two digits per byte; anything else raises FormatError.
Bytes fromHex(std::string_view hex);

// The unsigned big-endian 32-bit number at `offset` (four bytes must be there), as packets store times.
std::uint32_t readBigEndian32(ByteView bytes, std::size_t offset);
void writeBigEndian32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value);

}  // namespace zelvio
