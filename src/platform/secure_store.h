#pragma once
// The system's secure key-value store: text values under text keys.

#include <map>
#include <optional>
#include <string>

namespace zelvio {

class SecureStore {
public:
    virtual ~SecureStore() = default;
    // Every call raises SecureStoreLockedError when the store (or the entry) is locked and cannot be
    // unlocked, so a locked entry is never reported as absent; other failures raise PlatformError.
    // Nothing when the key has no entry.
    virtual std::optional<std::string> read(const std::string& key) = 0;
    virtual std::map<std::string, std::string> readAll() = 0;
    // Creates or replaces the entry.
    virtual void write(const std::string& key, const std::string& value) = 0;
    // Removing an absent key is not an error.
    virtual void remove(const std::string& key) = 0;
};

}  // namespace zelvio
