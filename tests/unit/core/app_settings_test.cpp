#include <gtest/gtest.h>

#include "base/errors.h"
#include "core/app_settings.h"
#include "platform/memory_secure_store.h"

namespace zelvio {
namespace {

// A store whose reads or writes fail after a given number of successful calls.
class FailingStore : public SecureStore {
public:
    InMemorySecureStore entries;
    int readsBeforeFailure = -1;
    int writesBeforeFailure = -1;
    std::vector<std::string> written;

    std::optional<std::string> read(const std::string& key) override {
        if (readsBeforeFailure == 0) throw PlatformError("Secret Service unavailable");
        if (readsBeforeFailure > 0) --readsBeforeFailure;
        return entries.read(key);
    }
    void write(const std::string& key, const std::string& value) override {
        if (writesBeforeFailure == 0) throw PlatformError("Secret Service unavailable");
        if (writesBeforeFailure > 0) --writesBeforeFailure;
        written.push_back(key);
        entries.write(key, value);
    }
    std::map<std::string, std::string> readAll() override { return entries.readAll(); }
    void remove(const std::string& key) override { entries.remove(key); }
};

TEST(AppSettings, StoredTextsReadByTheRules) {
    const std::pair<std::optional<std::string>, bool> flags[] = {{std::nullopt, false}, {"1", true},   {"0", false},
                                                                 {"true", false},       {" 1", false}, {"", false}};
    for (const auto& [stored, expected] : flags) EXPECT_EQ(parseStoredFlag(stored), expected) << stored.value_or("-");

    const std::pair<std::optional<std::string>, std::int64_t> delays[] = {
        {std::nullopt, 30}, {"abc", 30},    {"0", 0}, {"-5", -5},  {" 45 ", 45},
        {"+7", 7},          {"\t12\n", 12}, {"", 30}, {"4.5", 30}, {"99999999999999999999", 30},
        {"+-3", 30},        {"1 2", 30}};
    for (const auto& [stored, expected] : delays) {
        EXPECT_EQ(parseStoredClipboardSeconds(stored), expected) << stored.value_or("-");
    }
}

TEST(AppSettings, FreshStoreLoadsHydratedDefaults) {
    InMemorySecureStore store;
    EXPECT_EQ(OsAppSettingsStore(store).load(), (AppSettings{false, false, 30, true}));
}

TEST(AppSettings, SaveWritesAllThreeInOrderAndLoadsBack) {
    FailingStore store;
    OsAppSettingsStore settings(store);
    settings.save(AppSettings{true, false, -5, true});
    EXPECT_EQ(store.written,
              (std::vector<std::string>{kHideCodesKey, kLockOnBackgroundKey, kClipboardClearSecondsKey}));
    EXPECT_EQ(store.read(kHideCodesKey), "1");
    EXPECT_EQ(store.read(kLockOnBackgroundKey), "0");
    EXPECT_EQ(store.read(kClipboardClearSecondsKey), "-5");
    EXPECT_EQ(settings.load(), (AppSettings{true, false, -5, true}));
}

TEST(AppSettings, AFailedReadIsReportedWhicheverEntryFails) {
    // Answering the defaults here would let the next save overwrite what is stored.
    for (int readsBeforeFailure : {0, 1, 2}) {
        FailingStore store;
        store.write(kHideCodesKey, "1");
        store.write(kLockOnBackgroundKey, "1");
        store.readsBeforeFailure = readsBeforeFailure;
        EXPECT_THROW(OsAppSettingsStore(store).load(), PlatformError) << readsBeforeFailure;
    }
}

TEST(AppSettings, AFailedWriteSkipsTheRestAndIsSwallowed) {
    FailingStore store;
    store.writesBeforeFailure = 1;  // the second write fails, the third is skipped
    EXPECT_NO_THROW(OsAppSettingsStore(store).save(AppSettings{false, true, 10, true}));
    EXPECT_EQ(store.written, std::vector<std::string>{kHideCodesKey});
}

}  // namespace
}  // namespace zelvio
