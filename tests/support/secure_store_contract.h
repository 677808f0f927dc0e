#pragma once
// What every SecureStore must do, as a typed GoogleTest suite. A test program instantiates it with a
// factory type whose static make() returns a store and whose kRoundsPerThread says how many rounds
// each of four threads runs at once (a store in memory affords enough of them to expose a missing lock):
//     INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, SecureStoreContract, InMemoryStoreFactory);
// Keys carry the running test's name and are removed afterwards, so the suite also runs against a
// shared keyring that holds other entries.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secure_store.h"

namespace zelvio {

template <class Factory>
class SecureStoreContract : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefix_ = std::string("zelvio-test/") + info->test_suite_name() + "." + info->name() + "/";
    }

    void TearDown() override {
        for (const auto& key : written_) store_->remove(key);
    }

    SecureStore& store() { return *store_; }

    // A key of this test alone, removed when the test ends.
    std::string key(std::string_view name) {
        auto full = prefix_ + std::string(name);
        written_.insert(full);
        return full;
    }

    // readAll() narrowed to this test's keys.
    std::map<std::string, std::string> ownEntries() {
        std::map<std::string, std::string> own;
        for (const auto& [entryKey, value] : store_->readAll()) {
            if (entryKey.starts_with(prefix_)) own.emplace(entryKey, value);
        }
        return own;
    }

private:
    std::unique_ptr<SecureStore> store_ = Factory::make();
    std::string prefix_;
    std::set<std::string> written_;
};

TYPED_TEST_SUITE_P(SecureStoreContract);

TYPED_TEST_P(SecureStoreContract, ReadsNothingForAnAbsentKey) {
    EXPECT_EQ(this->store().read(this->key("absent")), std::nullopt);
    EXPECT_TRUE(this->ownEntries().empty());
}

TYPED_TEST_P(SecureStoreContract, ReadsBackEveryValueByteForByte) {
    const std::map<std::string, std::string> values = {
        {"empty", ""},
        {"ascii", "JBSWY3DPEHPK3PXP"},
        {"non-ascii", "Zürich – 東京 🔐 ключ"},
        {"whitespace", " line one\nline two\t\r\n "},
        {"json", R"({"k":"v \"quoted\" \\ back","n":[1,2]})"},
        {"long", std::string(20000, 'z')},
        {"clé 東京", "a key outside ASCII"},
    };
    std::map<std::string, std::string> expected;
    for (const auto& [name, value] : values) {
        const auto key = this->key(name);
        this->store().write(key, value);
        expected.emplace(key, value);
    }
    for (const auto& [key, value] : expected) EXPECT_EQ(this->store().read(key), value) << key;
    EXPECT_EQ(this->ownEntries(), expected);
}

TYPED_TEST_P(SecureStoreContract, WriteReplacesTheEntry) {
    const auto key = this->key("entry");
    this->store().write(key, "first");
    this->store().write(key, "second");
    EXPECT_EQ(this->store().read(key), "second");
    EXPECT_EQ(this->ownEntries(), (std::map<std::string, std::string>{{key, "second"}}));
}

TYPED_TEST_P(SecureStoreContract, MatchesKeysExactly) {
    // Keys that a prefix, case-insensitive or trimming match would confuse.
    const std::vector<std::string> names = {"vault", "vault_key", "Vault", "vault "};
    for (const auto& name : names) this->store().write(this->key(name), "value of " + name);
    for (const auto& name : names) EXPECT_EQ(this->store().read(this->key(name)), "value of " + name) << name;
    EXPECT_EQ(this->store().read(this->key("vaul")), std::nullopt);
    EXPECT_EQ(this->ownEntries().size(), names.size());
}

TYPED_TEST_P(SecureStoreContract, RemoveDeletesOnlyThatEntry) {
    const auto kept = this->key("kept");
    const auto removed = this->key("removed");
    this->store().write(kept, "stays");
    this->store().write(removed, "goes");

    this->store().remove(removed);
    EXPECT_EQ(this->store().read(removed), std::nullopt);
    EXPECT_EQ(this->store().read(kept), "stays");
    EXPECT_EQ(this->ownEntries(), (std::map<std::string, std::string>{{kept, "stays"}}));

    EXPECT_NO_THROW(this->store().remove(removed));
    EXPECT_NO_THROW(this->store().remove(this->key("never-written")));
    EXPECT_EQ(this->store().read(kept), "stays");
}

TYPED_TEST_P(SecureStoreContract, ServesSeveralThreadsAtOnce) {
    constexpr int kThreads = 4;
    std::vector<std::string> keys;
    for (int t = 0; t < kThreads; ++t) keys.push_back(this->key("thread-" + std::to_string(t)));

    std::vector<std::future<void>> workers;
    for (const auto& key : keys) {
        workers.push_back(std::async(std::launch::async, [this, key] {
            for (int round = 0; round < TypeParam::kRoundsPerThread; ++round) {
                const auto value = key + " round " + std::to_string(round);
                this->store().write(key, value);
                EXPECT_EQ(this->store().read(key), value);
                if (round % 4 == 1) {
                    this->store().remove(key);
                    EXPECT_EQ(this->store().read(key), std::nullopt);
                }
                if (round % 8 == 0) this->store().readAll();
            }
            this->store().write(key, "final");
        }));
    }
    for (auto& worker : workers) worker.get();

    std::map<std::string, std::string> expected;
    for (const auto& key : keys) expected.emplace(key, "final");
    EXPECT_EQ(this->ownEntries(), expected);
}

REGISTER_TYPED_TEST_SUITE_P(SecureStoreContract, ReadsNothingForAnAbsentKey, ReadsBackEveryValueByteForByte,
                            WriteReplacesTheEntry, MatchesKeysExactly, RemoveDeletesOnlyThatEntry,
                            ServesSeveralThreadsAtOnce);

}  // namespace zelvio
