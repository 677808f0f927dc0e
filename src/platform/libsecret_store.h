#pragma once
// SecureStore on the Secret Service (gnome-keyring, KWallet) through libsecret. Entries are items of
// the default collection under the app's schema, found by their "key" attribute. Every call blocks
// on D-Bus, so call it from a worker thread, never the UI thread; calls from several threads take
// turns.
//
// A locked item or collection is unlocked through the service's own prompt; if it stays locked the
// call raises SecureStoreLockedError. Each call ends within its time limit: a service that does not
// answer raises PlatformError, and an unlock prompt nobody answers is withdrawn and counts as locked.

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "platform/secure_store.h"

namespace zelvio {

class LibsecretStore final : public SecureStore {
public:
    // Long enough for a person to type a keyring password into the unlock prompt.
    static constexpr std::chrono::milliseconds kDefaultTimeLimit = std::chrono::seconds(10);

    // The limit applies to each call as a whole (search, unlock prompt, loading, writing).
    explicit LibsecretStore(std::chrono::milliseconds timeLimit = kDefaultTimeLimit);

    // Keys must be UTF-8 (D-Bus carries them as strings) and, like values, hold no NUL, which the C
    // interface would cut off. A key or value that breaks this raises ArgumentError.
    std::optional<std::string> read(const std::string& key) override;
    std::map<std::string, std::string> readAll() override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

private:
    std::chrono::milliseconds timeLimit_;
};

}  // namespace zelvio
