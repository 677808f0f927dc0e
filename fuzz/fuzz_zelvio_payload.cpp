// The enrollment packet as bytes and as base64url text: only FormatError may come out, an accepted packet
// gives an account that matches its bytes, and its base64url text reads as the same account.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/base64.h"
#include "base/errors.h"
#include "core/base32.h"
#include "core/zelvio_payload.h"

namespace {

using zelvio::AuthAccount;
using zelvio::ZelvioPayload;

const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1'750'000'000)};

void require(bool condition) {
    if (!condition) std::abort();
}

template <class Decode>
std::optional<AuthAccount> accepted(Decode decode) {
    try {
        return decode();
    } catch (const zelvio::FormatError&) {
        return std::nullopt;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zelvio::ByteView bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto account = accepted([&] { return ZelvioPayload::decode(bytes, kNow); })) {
        require(size == ZelvioPayload::kPacketSize);
        require(account->digits == 6 || account->digits == 8);
        require(account->period >= 15 && account->period <= 120);
        require(!account->issuer.empty() && !account->label.empty());
        require(account->issuer.size() + account->label.size() <= 38);
        require(account->secret.size() == 32);
        const zelvio::Bytes secret = zelvio::decodeBase32(account->secret);
        require(secret.size() == 20 && std::equal(secret.begin(), secret.end(), data + 19));
        require(account->id == ZelvioPayload::stableId(account->issuer, account->label, account->secret));
        const std::string encoded = zelvio::toBase64Url(bytes);
        require(encoded.size() == 103);
        require(ZelvioPayload::decodeBase64Url(encoded, kNow) == *account);
    }

    if (const auto account = accepted([&] { return ZelvioPayload::decodeBase64Url(text, kNow); })) {
        require(size == 103);
        require(ZelvioPayload::decode(zelvio::fromBase64Url(text), kNow) == *account);
    }
    return 0;
}
