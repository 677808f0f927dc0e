// Runs against the real gnome-keyring of the private test session (scripts/test-session.sh).
#include "platform/libsecret_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/secure_store_contract.h"

namespace zelvio {
namespace {

// The type argument for the shared contract tests: it tells them how to make a store of this kind.
struct LibsecretStoreFactory {
    static constexpr int kRoundsPerThread = 8;
    static std::unique_ptr<SecureStore> make() { return std::make_unique<LibsecretStore>(); }
};

// Runs every test registered in the contract suite against LibsecretStore. The alias below gives
// the tests of this file the same fixture, with its store() and key().
INSTANTIATE_TYPED_TEST_SUITE_P(Libsecret, SecureStoreContract, LibsecretStoreFactory);

using LibsecretStoreTest = SecureStoreContract<LibsecretStoreFactory>;

// These deleters need no null check, because unique_ptr does not call its deleter on a null
// pointer. That also covers an empty GList, which is a null pointer.
struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct ObjectListFree {
    void operator()(GList* list) const noexcept { g_list_free_full(list, g_object_unref); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
// The error's message ("" when there is none); frees it and clears the pointer for the next call.
std::string takeError(GError*& error) {
    if (error == nullptr) return "";
    // Copied first, because clearing the error frees its text. GLib expects the pointer to be null
    // again before the next call.
    std::string message = error->message;
    g_clear_error(&error);
    return message;
}

std::string attribute(GHashTable* attributes, const char* name) {
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    // A std::string must not be built from a null pointer, and the marker makes a missing
    // attribute readable in a failed comparison.
    return value == nullptr ? std::string("<none>") : value;
}

TEST_F(LibsecretStoreTest, TwoStoresSeeEachOthersChanges) {
    LibsecretStore other;
    // Both stores exist before the first write, so a value cached by either would show up as
    // stale. The this-> is needed because the new variable already hides the method's name in its
    // own initialiser.
    const auto key = this->key("shared");

    store().write(key, "from the first");
    EXPECT_EQ(other.read(key), "from the first");
    other.write(key, "from the second");
    EXPECT_EQ(store().read(key), "from the second");
    EXPECT_EQ(store().readAll().at(key), "from the second");
    other.remove(key);
    EXPECT_EQ(store().read(key), std::nullopt);
}

// Other Secret Service clients (a keyring manager, a later version of the app) find the entry by
// the app's schema name and show its label.
TEST_F(LibsecretStoreTest, StoresALabelledItemUnderTheAppSchemaInTheDefaultCollection) {
    const auto key = this->key("labelled");
    store().write(key, "value");

    GError* rawError = nullptr;
    const std::unique_ptr<SecretService, ObjectUnref> service(
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &rawError));
    ASSERT_EQ(takeError(rawError), "");
    const std::unique_ptr<GHashTable, HashTableUnref> query(g_hash_table_new(g_str_hash, g_str_equal));
    // The table was created without destroy functions, so it only borrows both strings; key has to
    // outlive the query.
    g_hash_table_insert(query.get(), const_cast<char*>("key"), const_cast<char*>(key.c_str()));
    // Searches by the key attribute alone, without a schema, so an item stored under a wrong
    // schema is still found and then fails the check below. SECRET_SEARCH_ALL makes a duplicate
    // visible in the count.
    const std::unique_ptr<GList, ObjectListFree> items(
        secret_service_search_sync(service.get(), nullptr, query.get(), SECRET_SEARCH_ALL, nullptr, &rawError));
    ASSERT_EQ(takeError(rawError), "");
    ASSERT_EQ(g_list_length(items.get()), 1u);

    // Borrowed from the list, which holds the reference, so items must stay alive while this is
    // used.
    auto* item = static_cast<SecretItem*>(items->data);
    const std::unique_ptr<gchar, decltype(&g_free)> label(secret_item_get_label(item), g_free);
    EXPECT_STREQ(label.get(), ("Zelvio: " + key).c_str());
    const std::unique_ptr<GHashTable, HashTableUnref> attributes(secret_item_get_attributes(item));
    EXPECT_EQ(attribute(attributes.get(), "xdg:schema"), "app.vesk.zelvio");
    EXPECT_EQ(attribute(attributes.get(), "key"), key);
    // Exactly the two attributes checked above: an extra one would be visible to other clients
    // too.
    EXPECT_EQ(g_hash_table_size(attributes.get()), 2u);

    const std::unique_ptr<SecretCollection, ObjectUnref> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &rawError));
    ASSERT_EQ(takeError(rawError), "");
    // A missing default alias gives null without setting an error, so it needs its own check.
    ASSERT_NE(collection, nullptr);
    const std::string collectionPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
    const std::string itemPath = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    // The added slash keeps a collection whose name merely begins the same from matching:
    // ".../login2/1" starts with ".../login" but not with ".../login/".
    EXPECT_TRUE(itemPath.starts_with(collectionPath + "/")) << itemPath << " is not in " << collectionPath;
}

// Has the same attribute name as the app's entries and differs only in the schema name, so that
// name alone must keep the two apart. The value-initialised struct leaves the attribute list ended
// by a null name.
const SecretSchema& foreignSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "app.vesk.elsewhere";
        s.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

TEST_F(LibsecretStoreTest, LeavesOtherApplicationsItemsAlone) {
    const auto key = this->key("foreign");
    // A destructor does the clean-up so that it also runs when an ASSERT leaves the test early. It
    // refers to key, which is declared before it and so destroyed after it.
    struct ForeignItemCleanup {
        const std::string& key;
        ~ForeignItemCleanup() {
            secret_password_clear_sync(&foreignSchema(), nullptr, nullptr, "key", key.c_str(), nullptr);
        }
    } cleanup{key};
    GError* rawError = nullptr;
    secret_password_store_sync(&foreignSchema(), SECRET_COLLECTION_DEFAULT, "elsewhere", "not ours", nullptr, &rawError,
                               "key", key.c_str(), nullptr);
    ASSERT_EQ(takeError(rawError), "");

    EXPECT_EQ(store().read(key), std::nullopt);
    EXPECT_EQ(store().readAll().count(key), 0u);
    // The store has no entry of its own under this key, so this must neither raise an error nor
    // touch the foreign item.
    store().remove(key);
    const std::unique_ptr<gchar, decltype(&secret_password_free)> survivor(
        secret_password_lookup_sync(&foreignSchema(), nullptr, &rawError, "key", key.c_str(), nullptr),
        secret_password_free);
    ASSERT_EQ(takeError(rawError), "");
    EXPECT_STREQ(survivor.get(), "not ours");
}

TEST_F(LibsecretStoreTest, RejectsKeysAndValuesTheServiceCannotCarry) {
    using namespace std::string_literals;
    const auto plain = this->key("plain");
    // Cut at the NUL, the first key would be the plain one.
    const std::vector<std::string> badKeys = {plain + "\0inside"s, plain + " latin1 \xE9t\xE9"};
    for (const auto& key : badKeys) {
        EXPECT_THROW(store().read(key), ArgumentError) << key;
        EXPECT_THROW(store().write(key, "value"), ArgumentError) << key;
        EXPECT_THROW(store().remove(key), ArgumentError) << key;
    }
    EXPECT_THROW(store().write(plain, "cut\0here"s), ArgumentError);
    // Still absent: neither the key cut at its NUL nor the value shortened to "cut" was stored
    // under the plain key.
    EXPECT_EQ(store().read(plain), std::nullopt);
}

}  // namespace
}  // namespace zelvio
