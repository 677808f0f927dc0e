#include "base/bytes.h"

#include <openssl/crypto.h>

#include "base/errors.h"

namespace zelvio {

void secureWipe(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void wipeString(std::string& text) noexcept {
    text.resize(text.capacity());
    secureWipe(text.data(), text.size());
    text.clear();
}

namespace {
template <class Text>
Text hexOf(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    Text out(bytes.size() * 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return out;
}
}  // namespace

std::string toHex(ByteView bytes) {
    return hexOf<std::string>(bytes);
}

SecretString toSecretHex(ByteView bytes) {
    return hexOf<SecretString>(bytes);
}

std::uint32_t readBigEndian32(ByteView bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) << 24 | static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | static_cast<std::uint32_t>(bytes[offset + 3]);
}

void writeBigEndian32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

Bytes fromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) throw FormatError("Invalid hex text");
    Bytes out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = hexValue(hex[2 * i]);
        const int low = hexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) throw FormatError("Invalid hex text");
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return out;
}

}  // namespace zelvio
