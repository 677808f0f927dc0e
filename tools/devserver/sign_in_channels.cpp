#include "sign_in_channels.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/base64.h"
#include "crypto/constant_time.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"

namespace zelvio::devserver {
namespace {

constexpr std::size_t kPollSecretSize = 32;

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

ChannelState stateAt(const SignInChannel& channel, std::int64_t now) {
    if (channel.state == ChannelState::pending && now >= channel.expiresAt) return ChannelState::expired;
    return channel.state;
}

}  // namespace

std::string_view stateName(ChannelState state) {
    switch (state) {
        case ChannelState::pending:
            return "pending";
        case ChannelState::approved:
            return "approved";
        case ChannelState::rejected:
            return "rejected";
        case ChannelState::expired:
            return "expired";
    }
    return "expired";
}

std::optional<ChannelCase> parseChannelCase(std::string_view name) {
    if (name.empty()) return ChannelCase::normal;
    if (name == "totpUnavailable") return ChannelCase::totpUnavailable;
    if (name == "expired") return ChannelCase::expired;
    return std::nullopt;
}

std::string SignInChannel::idHex() const {
    return toHex(id);
}

SignInPacket SignInChannel::packet() const {
    return signInPacket(relyingPartyId, id, browserPublicKey, static_cast<std::uint32_t>(issuedAt),
                        static_cast<std::uint32_t>(expiresAt));
}

std::string SignInChannel::matchCode() const {
    return devserver::matchCode(id, browserPublicKey);
}

bool SignInChannel::openedWith(std::string_view pollSecret) const {
    return constantTimeEqual(sha256(asBytes(pollSecret)), pollSecretHash);
}

OpenedSignInChannel SignInChannels::open(std::uint8_t relyingPartyId, std::string userAgent, ChannelCase which,
                                         std::int64_t now) {
    SignInChannel channel;
    channel.relyingPartyId = relyingPartyId;
    fillRandom(channel.id);
    // Only the public half goes anywhere, in the packet; the tab proves it opened the channel with its poll secret.
    const SecretBytes browserSeed = randomSecret(kEd25519SeedSize);
    channel.browserPublicKey = ed25519PublicKey(Ed25519SeedView(browserSeed.data(), kEd25519SeedSize));
    channel.issuedAt = which == ChannelCase::expired ? now - 70 : now;
    channel.expiresAt = channel.issuedAt + kLifetimeSeconds;
    channel.userAgent = std::move(userAgent);
    channel.which = which;
    std::string pollSecret = toBase64Url(randomSecret(kPollSecretSize));
    channel.pollSecretHash = sha256(asBytes(pollSecret));

    const std::lock_guard lock(mutex_);
    std::erase_if(channels_, [now](const auto& entry) { return entry.second.expiresAt + kRememberSeconds < now; });
    channels_[channel.idHex()] = channel;
    return {std::move(channel), std::move(pollSecret)};
}

std::optional<SignInChannel> SignInChannels::find(std::string_view idHex, std::int64_t now) const {
    const std::lock_guard lock(mutex_);
    const auto found = channels_.find(lowerCase(idHex));
    if (found == channels_.end()) return std::nullopt;
    SignInChannel channel = found->second;
    channel.state = stateAt(channel, now);
    return channel;
}

bool SignInChannels::settle(std::string_view idHex, ChannelState outcome, const std::string& accountLabel,
                            std::int64_t now) {
    const std::lock_guard lock(mutex_);
    const auto found = channels_.find(lowerCase(idHex));
    if (found == channels_.end() || stateAt(found->second, now) != ChannelState::pending) return false;
    found->second.state = outcome;
    if (outcome == ChannelState::approved) found->second.accountLabel = accountLabel;
    return true;
}

}  // namespace zelvio::devserver
