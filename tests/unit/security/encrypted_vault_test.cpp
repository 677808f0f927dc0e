#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/errors.h"
#include "core/json.h"
#include "platform/files.h"
#include "security/encrypted_vault.h"
#include "vault_fixture.h"

namespace zelvio {
namespace {

using testing::messageOf;
using testing::sampleContents;
using VaultFile = testing::VaultTest;

TEST_F(VaultFile, FreshInstallReadsEmptyAndFirstSaveMakesKeyAndFile) {
    EXPECT_EQ(vault.loadContents(), VaultContents{});
    EXPECT_FALSE(store->read(kVaultMasterKeyEntry));
    EXPECT_FALSE(std::filesystem::exists(vault.file()));

    const VaultContents contents = sampleContents();
    vault.saveContents(contents);
    const auto key = store->read(kVaultMasterKeyEntry);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 44u);
    EXPECT_EQ(fromBase64(*key).size(), 32u);
    const Bytes file = readWholeFile(vault.file());
    EXPECT_EQ(file.size(), 32 + dumpJson(contents.toJson()).size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "ZLV1");
    EXPECT_EQ(vault.loadContents(), contents);
    EXPECT_EQ(std::filesystem::status(vault.file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(VaultFile, EverySaveUsesAFreshNonce) {
    const VaultContents contents = sampleContents();
    vault.saveContents(contents);
    const Bytes first = readWholeFile(vault.file());
    vault.saveContents(contents);
    const Bytes second = readWholeFile(vault.file());
    EXPECT_NE(first, second);
    EXPECT_EQ(vault.loadContents(), contents);
}

TEST_F(VaultFile, AnyChangedByteIsRefused) {
    vault.saveContents(sampleContents(1, 0));
    const Bytes original = readWholeFile(vault.file());
    for (std::size_t i = 0; i < original.size(); ++i) {
        Bytes changed = original;
        changed[i] ^= 0x01;
        replaceFileDurably(vault.file(), changed);
        if (i < 4) {
            EXPECT_EQ(messageOf([&] { vault.loadContents(); }), "FormatException: Invalid encrypted vault") << i;
        } else {
            EXPECT_THROW(vault.loadContents(), AuthenticationError) << i;
        }
    }
}

TEST_F(VaultFile, ShortFilesAreRefused) {
    vault.saveContents(sampleContents());
    const Bytes original = readWholeFile(vault.file());
    for (std::size_t length : {0, 4, 16, 31, 32}) {
        replaceFileDurably(vault.file(), ByteView(original).first(length));
        EXPECT_EQ(messageOf([&] { vault.loadContents(); }), "FormatException: Invalid encrypted vault") << length;
    }
}

TEST_F(VaultFile, LostKeyBlocksLoadsAndAccountSavesButNotReplacement) {
    vault.saveContents(sampleContents());
    store->remove(kVaultMasterKeyEntry);
    const std::string lost = "Bad state: Encrypted vault exists but its OS-protected key is unavailable";
    EXPECT_EQ(messageOf([&] { vault.loadContents(); }), lost);
    EXPECT_EQ(messageOf([&] { vault.save(sampleContents(3, 0).accounts); }), lost);

    const VaultContents replacement = sampleContents(1, 1);
    vault.saveContents(replacement);
    EXPECT_TRUE(store->read(kVaultMasterKeyEntry));
    EXPECT_EQ(vault.loadContents(), replacement);
}

TEST_F(VaultFile, BadStoredKeys) {
    vault.saveContents(sampleContents());
    const Bytes before = readWholeFile(vault.file());
    store->write(kVaultMasterKeyEntry, toBase64(Bytes(16, 7)));
    EXPECT_EQ(messageOf([&] { vault.loadContents(); }), "Bad state: Invalid OS vault key");
    EXPECT_EQ(messageOf([&] { vault.saveContents(sampleContents(5, 5)); }), "Bad state: Invalid OS vault key");
    EXPECT_EQ(readWholeFile(vault.file()), before);

    store->write(kVaultMasterKeyEntry, "not base64!");
    EXPECT_THROW(vault.loadContents(), FormatError);
    EXPECT_EQ(messageOf([&] { OsVaultKeyStore(store).writeKey(Bytes(31)); }),
              "Invalid argument(s): Vault key must be 256 bits");
}

TEST_F(VaultFile, PlaintextMustBeUtf8JsonObject) {
    vault.saveContents(sampleContents());
    const Bytes key = fromBase64(*store->read(kVaultMasterKeyEntry));
    const auto sealWith = [&](std::string_view plaintext) {
        replaceFileDurably(vault.file(), EncryptedVault::seal(asBytes(plaintext), AesKeyView(key.data(), 32)));
    };
    sealWith("[1,2]");
    EXPECT_EQ(messageOf([&] { vault.loadContents(); }), "FormatException: Invalid vault contents");
    sealWith("{\"v\":2,\"accounts\":[]");
    EXPECT_THROW(vault.loadContents(), FormatError);
    sealWith("{\"v\":2,\"accounts\":[],\"x\":\"\xC0\xAF\"}");
    EXPECT_THROW(vault.loadContents(), FormatError);
    sealWith("{\"v\":3,\"accounts\":[]}");
    EXPECT_EQ(messageOf([&] { vault.loadContents(); }), "FormatException: Unsupported vault version");
}

TEST_F(VaultFile, SavingAccountsKeepsLoginsAndOrder) {
    const VaultContents contents = sampleContents(3, 3);
    vault.saveContents(contents);
    std::vector<AuthAccount> accounts = contents.accounts;
    std::swap(accounts[0], accounts[2]);
    vault.save(accounts);
    const VaultContents loaded = vault.loadContents();
    EXPECT_EQ(loaded.accounts, accounts);
    EXPECT_EQ(loaded.logins, contents.logins);
    EXPECT_EQ(vault.load(), accounts);
}

TEST_F(VaultFile, LeftoverTemporaryFileIsIgnored) {
    const VaultContents contents = sampleContents();
    vault.saveContents(contents);
    replaceFileDurably(vault.file().string() + ".tmp", Bytes(100, 0xAA));
    EXPECT_EQ(vault.loadContents(), contents);
    vault.saveContents(sampleContents(1, 1));
    EXPECT_EQ(vault.loadContents(), sampleContents(1, 1));
    EXPECT_FALSE(std::filesystem::exists(vault.file().string() + ".tmp"));
}

}  // namespace
}  // namespace zelvio
