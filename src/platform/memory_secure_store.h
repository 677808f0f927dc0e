#pragma once
// A SecureStore held in memory: the double that unit tests of other libraries hand to the code under
// test. Safe to share between threads.

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/secure_store.h"

namespace zelvio {

class InMemorySecureStore final : public SecureStore {
public:
    explicit InMemorySecureStore(std::map<std::string, std::string> entries = {});
    ~InMemorySecureStore() override;
    InMemorySecureStore(const InMemorySecureStore&) = delete;
    InMemorySecureStore& operator=(const InMemorySecureStore&) = delete;

    std::optional<std::string> read(const std::string& key) override;
    std::map<std::string, std::string> readAll() override;
    void write(const std::string& key, const std::string& value) override;
    void remove(const std::string& key) override;

    // Behaves as a locked keyring does: every existing entry raises SecureStoreLockedError, absent ones still read
    // as absent.
    void setLocked(bool locked);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> entries_;
    bool locked_ = false;
};

}  // namespace zelvio
