/*
 * Issues demo accounts and remembers them in two maps under one mutex: accounts by label and
 * enrollment packets by token. enroll fills both, and find and packetFor hand out copies, so
 * callers hold nothing that points into the maps. pinCredentialKey ties an account to the first
 * key it is shown.
 */
#include "demo_accounts.h"

#include <array>
#include <utility>

#include "core/base32.h"
#include "crypto/random.h"
#include "enrollment_packet.h"

namespace zelvio::devserver {
namespace {

constexpr std::size_t kSecretSize = 20;

// `digits` random decimal digits.
std::string randomDigits(int digits) {
    std::string text;
    for (int i = 0; i < digits; ++i) {
        std::array<std::uint8_t, 1> byte{};
        // Rejecting 250 and above keeps every digit equally likely.
        do {
            fillRandom(byte);
        } while (byte[0] >= 250);
        // 250 is 25 times 10, so each digit comes from exactly 25 byte values: 137 gives 7, while
        // 253 is drawn again.
        text.push_back(static_cast<char>('0' + byte[0] % 10));
    }
    return text;
}

}  // namespace

std::string DemoAccounts::freshLabel() const {
    // After 32 labels already in use at one length, a digit is added, so a crowded range cannot
    // hold enrollment up for good.
    for (int digits = 4;; ++digits) {
        for (int attempt = 0; attempt < 32; ++attempt) {
            std::string label = "demo-user-" + randomDigits(digits);
            if (!accounts_.contains(label)) return label;
        }
    }
}

DemoEnrollment DemoAccounts::enroll(std::int64_t now) {
    const SecretBytes secret = randomSecret(kSecretSize);
    DemoEnrollment enrollment;
    enrollment.token = toHex(randomBytes(16));

    // Held from choosing the label to storing it, or two enrollments at once could pick the same
    // one.
    const std::lock_guard lock(mutex_);
    enrollment.account = AuthAccount{.issuer = issuer_,
                                     .label = freshLabel(),
                                     .secret = encodeBase32(secret),
                                     .algorithm = TotpAlgorithm::sha1,
                                     .digits = 6,
                                     .period = 30};
    enrollment.packet = enrollmentPacket(issuer_, enrollment.account.label, secret, static_cast<std::uint32_t>(now),
                                         static_cast<std::uint32_t>(now + kEnrollmentLifetimeSeconds));
    accounts_[enrollment.account.label] = Entry{enrollment.account, std::nullopt};
    enrollments_[enrollment.token] = enrollment.packet;
    return enrollment;
}

std::optional<AuthAccount> DemoAccounts::find(const std::string& label) const {
    const std::lock_guard lock(mutex_);
    const auto found = accounts_.find(label);
    if (found == accounts_.end()) return std::nullopt;
    return found->second.account;
}

std::optional<Bytes> DemoAccounts::packetFor(std::string_view token) const {
    const std::lock_guard lock(mutex_);
    const auto found = enrollments_.find(token);
    if (found == enrollments_.end()) return std::nullopt;
    return found->second;
}

bool DemoAccounts::pinCredentialKey(const std::string& label, const Ed25519PublicKey& key) {
    const std::lock_guard lock(mutex_);
    const auto found = accounts_.find(label);
    if (found == accounts_.end()) return false;
    auto& pinned = found->second.credentialKey;
    if (!pinned) pinned = key;
    // A key stored just above equals itself, so the first approval passes. Of two different first
    // keys arriving together, the lock lets one in and the other gets false.
    return *pinned == key;
}

}  // namespace zelvio::devserver
