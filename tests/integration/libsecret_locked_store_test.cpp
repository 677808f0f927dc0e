// Runs against the real gnome-keyring of the private test session (scripts/test-session.sh) and locks
// its login collection. No prompter can run there, so an unlock prompt ends at once, unanswered: what
// a user who dismisses it sees.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/libsecret_store.h"
#include "support/keyring_lock.h"

namespace zelvio {
namespace {

using Entries = std::map<std::string, std::string>;

class LockedKeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix_ = std::string("zelvio-test/") + info->test_suite_name() + "." + info->name() + "/";
        ASSERT_FALSE(test::loginKeyringLocked()) << "an earlier test left the login keyring locked";
    }

    void TearDown() override {
        // A keyring left locked would fail every later case of this program.
        if (test::loginKeyringLocked()) test::unlockLoginKeyring();
        for (const auto& key : keys_) store_.remove(key);
    }

    std::string key(const std::string& name) {
        keys_.insert(prefix_ + name);
        return prefix_ + name;
    }

    Entries ownEntries() {
        Entries own;
        for (const auto& [key, value] : store_.readAll()) {
            if (key.starts_with(prefix_)) own.emplace(key, value);
        }
        return own;
    }

    LibsecretStore store_;

private:
    std::string prefix_;
    std::set<std::string> keys_;
};

struct Operation {
    std::string name;
    std::function<void(LibsecretStore&)> call;
};

TEST_F(LockedKeyringTest, EveryCallOnALockedEntryRaisesAndChangesNothing) {
    const auto kept = key("kept");
    const auto other = key("other");
    const auto fresh = key("fresh");
    store_.write(kept, "original");
    store_.write(other, "other value");
    test::lockLoginKeyring();

    const std::vector<Operation> operations = {
        {"read", [&](LibsecretStore& store) { store.read(kept); }},
        {"readAll", [](LibsecretStore& store) { store.readAll(); }},
        {"write over an entry", [&](LibsecretStore& store) { store.write(kept, "replaced"); }},
        {"write a new entry", [&](LibsecretStore& store) { store.write(fresh, "new"); }},
        {"remove", [&](LibsecretStore& store) { store.remove(kept); }},
    };
    for (const auto& operation : operations) {
        try {
            operation.call(store_);
            ADD_FAILURE() << operation.name << " succeeded on a locked keyring";
        } catch (const SecureStoreLockedError& error) {
            EXPECT_EQ(error.description(), "Bad state: The secure store is locked. Unlock it, then try again.");
        } catch (const std::exception& error) {
            ADD_FAILURE() << operation.name << " raised another error: " << error.what();
        }
    }
    // Nothing here can answer the prompt, so the keyring must still be locked; otherwise the calls
    // above would not have met a locked keyring at all.
    ASSERT_TRUE(test::loginKeyringLocked());

    test::unlockLoginKeyring();
    EXPECT_EQ(store_.read(kept), "original");
    EXPECT_EQ(store_.read(fresh), std::nullopt);
    EXPECT_EQ(ownEntries(), (Entries{{kept, "original"}, {other, "other value"}}));
}

// The search sees the attributes of locked items, so a key that matches none has no entry, locked
// keyring or not: answering "nothing" is right, and asks for no unlock.
TEST_F(LockedKeyringTest, AKeyWithoutAnEntryIsAbsentEvenWhileLocked) {
    store_.write(key("present"), "value");
    test::lockLoginKeyring();

    EXPECT_EQ(store_.read(key("absent")), std::nullopt);
    EXPECT_NO_THROW(store_.remove(key("absent")));
    EXPECT_THROW(store_.read(key("present")), SecureStoreLockedError);
}

const SecretSchema& appSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "app.vesk.zelvio";
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

// The same key in gnome-keyring's session collection, which the lock leaves open, and in the login one.
TEST_F(LockedKeyringTest, AnUnlockedCopyIsReadButTheLockedOneIsNeverSkipped) {
    const auto shared = key("shared");
    store_.write(shared, "in login");
    struct SessionItemCleanup {
        const std::string& key;
        ~SessionItemCleanup() {
            secret_password_clear_sync(&appSchema(), nullptr, nullptr, "key", key.c_str(), nullptr);
        }
    } cleanup{shared};
    GError* error = nullptr;
    secret_password_store_sync(&appSchema(), SECRET_COLLECTION_SESSION, "session copy", "in session", nullptr, &error,
                               "key", shared.c_str(), nullptr);
    ASSERT_EQ(error, nullptr) << error->message;
    test::lockLoginKeyring();

    EXPECT_EQ(store_.read(shared), "in session");
    // A partial list would pass for the whole store.
    EXPECT_THROW(store_.readAll(), SecureStoreLockedError);
    // Removing only the open copy would let the locked one come back after the unlock.
    EXPECT_THROW(store_.remove(shared), SecureStoreLockedError);
    EXPECT_EQ(store_.read(shared), "in session");

    test::unlockLoginKeyring();
    GList* items =
        secret_password_search_sync(&appSchema(), SECRET_SEARCH_ALL, nullptr, &error, "key", shared.c_str(), nullptr);
    ASSERT_EQ(error, nullptr) << error->message;
    EXPECT_EQ(g_list_length(items), 2u);
    g_list_free_full(items, g_object_unref);
    store_.remove(shared);
    EXPECT_EQ(store_.read(shared), std::nullopt);
}

}  // namespace
}  // namespace zelvio
