#pragma once
// A site's open sign-in channels, in memory. Each one is what the browser tab waits on: the packet its circle
// shows and, once the phone has answered, the outcome. Safe to use from the server's threads at once.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "crypto/sha256.h"
#include "sign_in_packet.h"

namespace zelvio::devserver {

enum class ChannelState { pending, approved, rejected, expired };
std::string_view stateName(ChannelState state);

// What a channel is asked to get wrong, so the phone can be tried against it.
enum class ChannelCase {
    normal,
    totpUnavailable,  // every approval answers totp_encryption_unavailable, as a site whose code store is down
    expired,          // issued 70 seconds ago and expired 10 seconds ago
};
// The value of the `case` query parameter; empty text is `normal`, an unknown name nothing.
std::optional<ChannelCase> parseChannelCase(std::string_view name);

struct SignInChannel {
    std::uint8_t relyingPartyId = 0;
    ChannelId id{};
    BrowserPublicKey browserPublicKey{};
    std::int64_t issuedAt = 0;
    std::int64_t expiresAt = 0;
    std::string userAgent;  // of the browser that opened it
    ChannelCase which = ChannelCase::normal;
    ChannelState state = ChannelState::pending;
    std::string accountLabel;  // once approved
    // Of the poll secret only the opening tab was given: the channel id is printed in the circle, so proves nothing.
    Sha256Digest pollSecretHash{};

    std::string idHex() const;
    SignInPacket packet() const;
    std::string matchCode() const;
    // Whether `pollSecret` is the one this channel was opened with, compared in constant time.
    bool openedWith(std::string_view pollSecret) const;
};

// A channel just opened, with the secret the opening tab polls with. Only this answer carries the secret.
struct OpenedSignInChannel {
    SignInChannel channel;
    std::string pollSecret;
};

class SignInChannels {
public:
    // How long a closed or expired channel is still remembered, so the browser learns how it ended.
    static constexpr std::int64_t kRememberSeconds = 300;
    static constexpr std::int64_t kLifetimeSeconds = 60;

    // A new channel with a fresh random id, browser key and poll secret, issued at `now`.
    OpenedSignInChannel open(std::uint8_t relyingPartyId, std::string userAgent, ChannelCase which, std::int64_t now);

    // The channel as it stands at `now` (a pending one past its expiry reads as expired); nothing for an id
    // never issued here or long forgotten. The hex may be in either case.
    std::optional<SignInChannel> find(std::string_view idHex, std::int64_t now) const;

    // Moves a pending channel that has not expired at `now` to approved (with the label) or rejected. False when
    // it was not pending any more, for example because another answer came first.
    bool settle(std::string_view idHex, ChannelState outcome, const std::string& accountLabel, std::int64_t now);

private:
    mutable std::mutex mutex_;
    std::map<std::string, SignInChannel, std::less<>> channels_;  // by lower-case hex id
};

}  // namespace zelvio::devserver
