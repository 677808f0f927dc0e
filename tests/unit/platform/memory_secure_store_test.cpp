#include "platform/memory_secure_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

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

}  // namespace
}  // namespace zelvio
