#include "base/base64.h"

#include <openssl/evp.h>

#include <algorithm>

#include "base/errors.h"

namespace zelvio {
namespace {

bool isStandardChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

unsigned sextet(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 26;
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0') + 52;
    return c == '+' ? 62 : 63;
}

// Decodes padded standard Base64 whose alphabet and layout the caller has checked.
Bytes decodeChecked(std::string_view text) {
    if (text.size() % 4 != 0) throw FormatError("Invalid Base64 length");
    std::size_t padding = 0;
    while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    const std::string_view body = text.substr(0, text.size() - padding);
    if (!std::all_of(body.begin(), body.end(), isStandardChar)) throw FormatError("Invalid Base64 character");
    Bytes out(text.size() / 4 * 3);
    const int written =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) throw FormatError("Invalid Base64");
    out.resize(static_cast<std::size_t>(written) - padding);
    // Unused low bits of the last character must be zero, so each text has one byte string. Checked on the
    // character itself: re-encoding the bytes would leave an unwiped copy of a key behind.
    if (padding > 0) {
        const unsigned unusedBits = padding == 1 ? 0x03 : 0x0F;
        if ((sextet(body.back()) & unusedBits) != 0) throw FormatError("Invalid Base64 padding");
    }
    return out;
}

}  // namespace

std::string toBase64(ByteView bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    return out;
}

Bytes fromBase64(std::string_view text) {
    return decodeChecked(text);
}

std::string toBase64Url(ByteView bytes) {
    std::string out = toBase64(bytes);
    while (!out.empty() && out.back() == '=') out.pop_back();
    std::replace(out.begin(), out.end(), '+', '-');
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

Bytes fromBase64Url(std::string_view text) {
    // Wiped: the text may be a key in another form.
    SecretString standard(text.begin(), text.end());
    for (char& c : standard) {
        if (c == '+' || c == '/') throw FormatError("Invalid Base64 character");
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
    }
    if (standard.find('=') == std::string::npos) standard.append((4 - standard.size() % 4) % 4, '=');
    return decodeChecked(std::string_view(standard.data(), standard.size()));
}

Bytes fromUnpaddedBase64Url(std::string_view text) {
    const auto isUrlCharacter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    if (text.empty() || !std::all_of(text.begin(), text.end(), isUrlCharacter)) {
        throw FormatError("Invalid Base64 character");
    }
    return fromBase64Url(text);
}

}  // namespace zelvio
