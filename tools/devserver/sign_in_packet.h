#pragma once
// The website's side of the 77-byte sign-in packet: writing it, the sign-in link that carries it, and the match
// code and the four choices, which the site derives the same way the phone does.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace zelvio::devserver {

using ChannelId = std::array<std::uint8_t, 16>;
using BrowserPublicKey = std::array<std::uint8_t, 32>;
using SignInPacket = std::array<std::uint8_t, 77>;

// "ZLSI", version 1, the party's id, the channel, the browser's key and the two times; the 13 trailing bytes are
// zero. A phone accepts a lifetime (expiresAt - issuedAt) of 1 to 60 seconds.
SignInPacket signInPacket(std::uint8_t relyingPartyId, const ChannelId& channelId,
                          const BrowserPublicKey& browserPublicKey, std::uint32_t issuedAt, std::uint32_t expiresAt);

// zelvio://signin?payload=<the packet in unpadded base64url>
std::string signInLink(const SignInPacket& packet);

// HMAC-SHA256 keyed with the channel id over the browser's key; its first byte mod 100, as two digits.
std::string matchCode(const ChannelId& channelId, const BrowserPublicKey& browserPublicKey);

// The true code and three decoys from HMAC-SHA256 keyed with the channel id over one-byte counters, shuffled by
// the same HMAC over {255, i}. The phone computes the very same list when a site sends none.
std::vector<std::string> matchCodeChoices(std::string_view code, const ChannelId& channelId);

}  // namespace zelvio::devserver
