/*
 * Moves Ed25519 seeds between the secure store, JSON credentials and the device-link export, as
 * Base64 text outside and wiping memory inside. Stored values and JSON go through the same
 * decoder, which accepts nothing but 32 bytes. Import checks the whole list and then writes
 * through writeSeed; export pairs accounts with table rows and reads through readSeed. Storage
 * keys depend on the exact label bytes, so each path must pass the label unchanged.
 */
#include "scan_login/scan_login_key_store.h"

#include <string>

#include "base/base64.h"
#include "base/errors.h"
#include "crypto/ed25519.h"
#include "crypto/sha256.h"
#include "platform/secure_store.h"

namespace zelvio {
namespace {

constexpr std::string_view kStorageKeyPrefix = "zelvio_scan_login_ed25519_v2_";

// The decoded seed in wiping memory, or nothing when the text is not standard Base64 of 32 bytes.
std::optional<SecretBytes> decodeSeed(std::string_view text) {
    Bytes decoded;
    try {
        decoded = fromBase64(text);
    } catch (const FormatError&) {
        return std::nullopt;
    }
    // The decoder returns ordinary bytes, so the seed is copied into wiping memory and the first
    // buffer is overwritten, also when its length is wrong. Callers get nothing back and raise
    // their own error.
    std::optional<SecretBytes> seed;
    if (decoded.size() == kEd25519SeedSize) seed.emplace(decoded.begin(), decoded.end());
    secureWipe(decoded.data(), decoded.size());
    return seed;
}

}  // namespace

// The seed is readable Base64 in this object, so the JSON and any text made from it must be kept
// as secret as the key itself.
Json ScanLoginCredential::toJson() const {
    Json object = Json::object();
    object["relyingPartyId"] = relyingPartyId;
    object["accountLabel"] = accountLabel;
    object["seed"] = toBase64(seed);
    return object;
}

ScanLoginCredential ScanLoginCredential::fromJson(const Json& object) {
    requireObject(object, "A scan-login credential");
    std::string seedText = requireString(object, "seed");
    std::optional<SecretBytes> seed = decodeSeed(seedText);
    // Wiping comes before the test so that the text is gone on the error path too.
    wipeString(seedText);
    if (!seed) throw FormatError("Invalid scan-login credential seed");
    ScanLoginCredential credential;
    credential.seed = std::move(*seed);
    // The range is not checked here: an id of 300 is read without error and refused later by
    // validateScanLoginCredentials.
    credential.relyingPartyId = requireInteger(object, "relyingPartyId");
    credential.accountLabel = requireString(object, "accountLabel");
    return credential;
}

void validateScanLoginCredentials(const std::vector<ScanLoginCredential>& credentials) {
    for (const ScanLoginCredential& credential : credentials) {
        // The id is wider here than in the store, which takes 8 bits. Unchecked, 257 would be cut
        // to 1 and overwrite another website's key.
        if (credential.relyingPartyId < 1 || credential.relyingPartyId > 255) {
            throw ArgumentError("A relying-party id must be 1 to 255");
        }
        if (credential.seed.size() != kEd25519SeedSize) throw ArgumentError("Ed25519 seed must contain 32 bytes");
    }
}

void ScanLoginKeyStore::importAll(const std::vector<ScanLoginCredential>& credentials) {
    // Every credential is checked before the first write, so a bad one leaves the store as it was.
    validateScanLoginCredentials(credentials);
    // If a write throws, the credentials before it stay stored. Importing the same list again
    // simply replaces them.
    for (const ScanLoginCredential& credential : credentials) {
        writeSeed(static_cast<std::uint8_t>(credential.relyingPartyId), credential.accountLabel, credential.seed);
    }
}

std::string OsScanLoginKeyStore::storageKey(std::uint8_t relyingPartyId, std::string_view accountLabel) {
    std::string key(kStorageKeyPrefix);
    key += std::to_string(relyingPartyId);
    key += '_';
    // Hashing gives 64 hex digits for a label of any length or alphabet. The label is not trimmed
    // or case-folded, so "Ann" and "ann" have separate keys.
    key += toHex(sha256(asBytes(accountLabel)));
    return key;
}

std::optional<SecretBytes> OsScanLoginKeyStore::readSeed(std::uint8_t relyingPartyId, std::string_view accountLabel) {
    std::optional<std::string> stored = store_.read(storageKey(relyingPartyId, accountLabel));
    // A missing seed is an ordinary result, kept apart from a damaged one, which throws below.
    if (!stored) return std::nullopt;
    std::optional<SecretBytes> seed = decodeSeed(*stored);
    wipeString(*stored);
    if (!seed) throw ScanLoginException("Invalid OS-protected sign-in credential");
    return seed;
}

void OsScanLoginKeyStore::writeSeed(std::uint8_t relyingPartyId, std::string_view accountLabel, ByteView seed) {
    if (seed.size() != kEd25519SeedSize) throw ArgumentError("Ed25519 seed must contain 32 bytes");
    std::string value = toBase64(seed);
    try {
        store_.write(storageKey(relyingPartyId, accountLabel), value);
    } catch (...) {
        // The encoded seed is wiped on failure as well, and the store's own error goes on to the
        // caller.
        wipeString(value);
        throw;
    }
    wipeString(value);
}

std::vector<ScanLoginCredential> exportScanLoginKeys(ScanLoginKeyStore& store, const TrustedRelyingParties& parties,
                                                     const std::vector<AuthAccount>& accounts) {
    const std::vector<TrustedRelyingParty> rows = parties.all();
    std::vector<ScanLoginCredential> credentials;
    for (const AuthAccount& account : accounts) {
        for (const TrustedRelyingParty& row : rows) {
            if (!isTrustedScanLoginAccount(row, account)) continue;
            // The label goes in as stored, although the eligibility test trims it, because the
            // storage key hashes its exact bytes. Two accounts with the same label that both fit a
            // row yield the same seed twice.
            std::optional<SecretBytes> seed = store.readSeed(row.id, account.label);
            if (seed) credentials.push_back({row.id, account.label, std::move(*seed)});
        }
    }
    return credentials;
}

}  // namespace zelvio
