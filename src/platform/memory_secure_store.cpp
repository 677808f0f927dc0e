#include "platform/memory_secure_store.h"

#include <utility>

#include "base/bytes.h"
#include "base/errors.h"

namespace zelvio {

InMemorySecureStore::InMemorySecureStore(std::map<std::string, std::string> entries) : entries_(std::move(entries)) {}

InMemorySecureStore::~InMemorySecureStore() {
    for (auto& [key, value] : entries_) wipeString(value);
}

std::optional<std::string> InMemorySecureStore::read(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    if (locked_) throw SecureStoreLockedError();
    return found->second;
}

std::map<std::string, std::string> InMemorySecureStore::readAll() {
    const std::lock_guard lock(mutex_);
    if (locked_ && !entries_.empty()) throw SecureStoreLockedError();
    return entries_;
}

void InMemorySecureStore::write(const std::string& key, const std::string& value) {
    const std::lock_guard lock(mutex_);
    if (locked_) throw SecureStoreLockedError();
    auto [entry, inserted] = entries_.try_emplace(key);
    if (!inserted) wipeString(entry->second);
    entry->second = value;
}

void InMemorySecureStore::remove(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(key);
    if (found == entries_.end()) return;
    if (locked_) throw SecureStoreLockedError();
    wipeString(found->second);
    entries_.erase(found);
}

void InMemorySecureStore::setLocked(bool locked) {
    const std::lock_guard lock(mutex_);
    locked_ = locked;
}

}  // namespace zelvio
