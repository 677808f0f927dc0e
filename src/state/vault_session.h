#pragma once

#include <exception>
#include <functional>
#include <optional>

#include "security/encrypted_vault.h"
#include "state/serial_queue.h"

namespace zelvio {

// What the two list notifiers share: the one vault of the run, opened on first use, and the queue that keeps
// their operations from overlapping.
class VaultSession {
public:
    explicit VaultSession(std::function<EncryptedVault()> open) : open_(std::move(open)) {}

    // The vault, or the error opening it raised (then raised again on every call).
    EncryptedVault vault();
    SerialQueue& queue() { return queue_; }

private:
    std::function<EncryptedVault()> open_;
    std::optional<EncryptedVault> vault_;
    std::exception_ptr openError_;
    SerialQueue queue_;
};

}  // namespace zelvio
