/*
 * Creates link circles and keeps track of the one on display. Each round authenticates the user
 * where possible, captures and seals a snapshot, uploads it, and then swaps the new circle in. The
 * relay holds the sealed envelope, while the PIN stays in the circle kept here and is not part of
 * the upload.
 */
#include "device_link/device_link_show.h"

#include <exception>
#include <utility>

#include "base/errors.h"
#include "base/unix_time.h"
#include "crypto/random.h"
#include "device_link/device_link_crypto.h"
#include "device_link/device_link_snapshot.h"

namespace zelvio {

std::int64_t DeviceLinkCircle::secondsLeft(std::chrono::system_clock::time_point now) const {
    // Zero or negative once the circle has expired, so callers must not expect a positive count.
    return payload.expiresAt() - wholeUnixSeconds(now);
}

DeviceLinkShow::DeviceLinkShow(DeviceLinkApi& relay, DeviceLinkShowSources sources, DeviceLinkClock clock)
    : relay_(relay), sources_(std::move(sources)), clock_(std::move(clock)) {}

const DeviceLinkCircle& DeviceLinkShow::next() {
    // A missing or unsupported authenticator skips the prompt; a refused prompt stops before the
    // vault is read.
    if (sources_.deviceAuth != nullptr && sources_.deviceAuth->supported() &&
        !sources_.deviceAuth->authenticate("Show a Zelvio link code")) {
        throw ScanLoginException("Unlock with your fingerprint or PIN to show a link code.");
    }
    VaultContents vault = sources_.readVault();
    const DeviceLinkSnapshot snapshot = DeviceLinkSnapshot::capture(
        std::move(vault.accounts), sources_.readBackup(), *sources_.keys, *sources_.parties, std::move(vault.logins));
    SecretString pin = DeviceLinkCrypto::randomPin();
    const Bytes envelope = DeviceLinkCrypto::seal(snapshot.encode(), pin);
    // Read after sealing, so the time spent deriving the key does not shorten the 600 seconds.
    const std::int64_t now = wholeUnixSeconds(clock_());
    DeviceLinkPayload payload(DeviceLinkCrypto::randomBytes(DeviceLinkPayload::kTransferIdSize),
                              randomSecret(DeviceLinkPayload::kTokenSize), now, now + kLifetimeSeconds);
    relay_.upload(envelope, payload);

    // Swapped only after the upload returns, so a failed upload leaves the earlier circle usable.
    std::optional<DeviceLinkCircle> previous =
        std::exchange(current_, DeviceLinkCircle{std::move(payload), std::move(pin)});
    if (previous) {
        try {
            relay_.deleteEnvelope(previous->payload);
        } catch (const std::exception&) {
            // It expires at the relay on its own.
        }
    }
    // The reference points into current_, so a later successful next() changes what it shows and
    // close() can end its life.
    return *current_;
}

void DeviceLinkShow::close() {
    if (!current_) return;
    relay_.deleteEnvelope(current_->payload);
    // Reached only if the delete succeeded; otherwise the circle remains and close() can be called
    // again.
    current_.reset();
}

}  // namespace zelvio
