#include "sign_in_packet.h"

#include <algorithm>
#include <utility>

#include "base/base64.h"
#include "crypto/hmac.h"

namespace zelvio::devserver {
namespace {

std::string twoDigits(std::uint8_t value) {
    const int n = value % 100;
    return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

std::uint8_t firstMacByte(const ChannelId& key, ByteView message) {
    return hmac(HashAlgorithm::sha256, key, message).front();
}

}  // namespace

SignInPacket signInPacket(std::uint8_t relyingPartyId, const ChannelId& channelId,
                          const BrowserPublicKey& browserPublicKey, std::uint32_t issuedAt, std::uint32_t expiresAt) {
    SignInPacket packet{'Z', 'L', 'S', 'I', 1, relyingPartyId, 0, 0};
    std::copy(channelId.begin(), channelId.end(), packet.begin() + 8);
    std::copy(browserPublicKey.begin(), browserPublicKey.end(), packet.begin() + 24);
    writeBigEndian32(packet, 56, issuedAt);
    writeBigEndian32(packet, 60, expiresAt);
    return packet;
}

std::string signInLink(const SignInPacket& packet) {
    return "zelvio://signin?payload=" + toBase64Url(packet);
}

std::string matchCode(const ChannelId& channelId, const BrowserPublicKey& browserPublicKey) {
    return twoDigits(firstMacByte(channelId, browserPublicKey));
}

std::vector<std::string> matchCodeChoices(std::string_view code, const ChannelId& channelId) {
    std::vector<std::string> choices{std::string(code)};
    for (unsigned i = 0; choices.size() < 4; ++i) {
        const std::uint8_t counter[] = {static_cast<std::uint8_t>(i)};
        std::string decoy = twoDigits(firstMacByte(channelId, counter));
        if (std::find(choices.begin(), choices.end(), decoy) == choices.end()) choices.push_back(std::move(decoy));
    }
    for (std::uint8_t i = 3; i >= 1; --i) {
        const std::uint8_t message[] = {255, i};
        const std::size_t j = firstMacByte(channelId, message) % (i + 1);
        std::swap(choices[i], choices[j]);
    }
    return choices;
}

}  // namespace zelvio::devserver
