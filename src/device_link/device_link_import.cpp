/*
 * Runs the receiving side of a link from PIN entry to cleanup. Everything that can be checked is
 * fetched, decrypted and validated before the first write. The stores are then updated in turn,
 * with no rollback between them, and the relay's copy is deleted last.
 */
#include "device_link/device_link_import.h"

#include <utility>

#include "base/errors.h"
#include "device_link/device_link_crypto.h"
#include "device_link/device_link_snapshot.h"

namespace zelvio {

std::string DeviceLinkCounts::message() const {
    return "Linked " + std::to_string(accounts) + " accounts, " + std::to_string(logins) + " passwords, " +
           std::to_string(signInKeys) + " sign-in keys.";
}

DeviceLinkImport::DeviceLinkImport(DeviceLinkApi& relay, DeviceLinkImportTargets targets)
    : relay_(relay), targets_(std::move(targets)) {}

DeviceLinkImportOutcome DeviceLinkImport::run(const DeviceLinkPayload& payload, const PinEntry& askPin,
                                              const Confirmation& confirm) {
    const std::optional<SecretString> pin = askPin();
    if (!pin) return {DeviceLinkImportStatus::pinCancelled, {}};
    try {
        // A mistyped PIN becomes a status here, so it costs no download.
        DeviceLinkCrypto::requirePin(*pin);
    } catch (const ArgumentError&) {
        return {DeviceLinkImportStatus::pinMalformed, {}};
    }

    const Bytes envelope = relay_.download(payload);
    const DeviceLinkSnapshot snapshot = DeviceLinkSnapshot::decode(DeviceLinkCrypto::open(envelope, *pin));
    validateScanLoginCredentials(snapshot.scanLoginKeys);

    const VaultContents local = targets_.readVault();
    // confirm is called last in the condition, so an empty vault links without a question.
    if ((!local.accounts.empty() || !local.logins.empty()) && !confirm()) {
        return {DeviceLinkImportStatus::declined, {}};
    }
    // The merge starts from the contents handed in at commit time, not from local, which may be
    // out of date after waiting for the user.
    targets_.commitVault([&snapshot](const VaultContents& stored) { return snapshot.mergedVault(stored); });
    targets_.keys->importAll(snapshot.scanLoginKeys);
    if (snapshot.backup) targets_.backup->write(*snapshot.backup);
    // Comes after the writes, so a failed one leaves the envelope at the relay for another
    // attempt.
    relay_.deleteEnvelope(payload);
    return {DeviceLinkImportStatus::linked,
            {snapshot.accounts.size(), snapshot.logins.size(), snapshot.scanLoginKeys.size()}};
}

}  // namespace zelvio
