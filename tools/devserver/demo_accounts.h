#pragma once
// The accounts a demo site has issued, in memory: the TOTP secret it checks codes against and the sign-in key
// it learned from the first approval. Safe to use from the server's threads at once.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "core/auth_account.h"
#include "crypto/ed25519.h"

namespace zelvio::devserver {

struct DemoEnrollment {
    AuthAccount account;  // the site's issuer, a fresh label, a random Base32 secret, SHA-1, 6 digits, 30 s
    Bytes packet;         // the enrollment packet for the app
    std::string token;    // random; names the enrollment circle's URL, which carries the secret
};

class DemoAccounts {
public:
    // The enrollment circle is good for ten minutes, like a real site's.
    static constexpr std::int64_t kEnrollmentLifetimeSeconds = 600;

    explicit DemoAccounts(std::string issuer) : issuer_(std::move(issuer)) {}

    // A new account labelled "demo-user-" and four digits (more once those run out), issued at `now`.
    DemoEnrollment enroll(std::int64_t now);

    std::optional<AuthAccount> find(const std::string& label) const;
    // The packet of the enrollment `token` names; nothing for an unknown token.
    std::optional<Bytes> packetFor(std::string_view token) const;

    // The first key an account approves with is its key from then on: true when `key` is that key (or becomes
    // it now), false for any other key. False for an unknown label.
    bool pinCredentialKey(const std::string& label, const Ed25519PublicKey& key);

private:
    struct Entry {
        AuthAccount account;
        std::optional<Ed25519PublicKey> credentialKey;
    };

    std::string freshLabel() const;  // with mutex_ held

    const std::string issuer_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> accounts_;     // by label
    std::map<std::string, Bytes, std::less<>> enrollments_;  // packet by token
};

}  // namespace zelvio::devserver
