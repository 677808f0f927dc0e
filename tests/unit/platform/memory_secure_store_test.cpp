#include "platform/memory_secure_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "base/errors.h"
#include "support/secure_store_contract.h"

namespace zelvio {
namespace {

struct InMemoryStoreFactory {
    static constexpr int kRoundsPerThread = 100000;
    static std::unique_ptr<SecureStore> make() { return std::make_unique<InMemorySecureStore>(); }
};

INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, SecureStoreContract, InMemoryStoreFactory);

TEST(InMemorySecureStoreTest, StartsWithTheGivenEntries) {
    const std::map<std::string, std::string> entries = {{"vault_key", "secret"}, {"settings", "{}"}};
    InMemorySecureStore store(entries);
    EXPECT_EQ(store.read("vault_key"), "secret");
    EXPECT_EQ(store.readAll(), entries);
}

TEST(InMemorySecureStoreTest, LockedLikeAKeyringUntilUnlocked) {
    InMemorySecureStore store(std::map<std::string, std::string>{{"vault_key", "secret"}});
    store.setLocked(true);
    EXPECT_THROW(store.read("vault_key"), SecureStoreLockedError);
    EXPECT_EQ(store.read("absent"), std::nullopt);  // an entry that does not exist is still absent
    EXPECT_THROW(store.readAll(), SecureStoreLockedError);
    EXPECT_THROW(store.write("vault_key", "other"), SecureStoreLockedError);
    EXPECT_THROW(store.write("new", "value"), SecureStoreLockedError);
    EXPECT_THROW(store.remove("vault_key"), SecureStoreLockedError);

    store.setLocked(false);
    EXPECT_EQ(store.readAll(), (std::map<std::string, std::string>{{"vault_key", "secret"}}));
}

}  // namespace
}  // namespace zelvio
