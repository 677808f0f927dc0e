// The accounts and logins lists: loading, commits through the serial queue, and what a failure leaves behind.
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "core/vault_contents.h"
#include "state_test_support.h"

namespace zelvio {
namespace {

using testing::failureOf;
using testing::finish;
using testing::settle;
using testing::VaultFixture;

constexpr const char* kMissingKey = "Encrypted vault exists but its OS-protected key is unavailable";

AuthAccount account(const std::string& id, const std::string& issuer = "Issuer") {
    return AuthAccount{.id = id, .issuer = issuer, .label = id + "@example.com", .secret = "JBSWY3DPEHPK3PXP"};
}

LoginItem login(const std::string& id) {
    return LoginItem{.id = id, .title = "Site " + id, .username = "me", .password = "pw-" + id};
}

std::vector<std::string> ids(const std::vector<AuthAccount>& accounts) {
    std::vector<std::string> out;
    for (const auto& each : accounts) out.push_back(each.id);
    return out;
}

std::vector<std::string> ids(const std::vector<LoginItem>& logins) {
    std::vector<std::string> out;
    for (const auto& each : logins) out.push_back(each.id);
    return out;
}

using Statuses = std::vector<ListNotifier::Status>;
constexpr ListNotifier::Status kLoading = ListNotifier::Loading;
constexpr ListNotifier::Status kLoaded = ListNotifier::Loaded;
constexpr ListNotifier::Status kFailed = ListNotifier::Failed;

// The states a list publishes, in order.
struct Published {
    explicit Published(const ListNotifier& list) {
        QObject::connect(&list, &ListNotifier::changed, &receiver, [this, &list] { seen.push_back(list.status()); });
    }
    QObject receiver;
    Statuses seen;
};

// Both lists loaded from a vault of one account and one login, and what each publishes from then on.
struct LoadedLists {
    LoadedLists() {
        fixture.vault().saveContents({.accounts = {account("a")}, .logins = {login("l1")}});
        settle(state.accounts());
        settle(state.logins());
        accounts.emplace(state.accounts());
        logins.emplace(state.logins());
    }
    VaultFixture fixture;
    AppState state{fixture.config()};
    std::optional<Published> accounts;
    std::optional<Published> logins;
};

}  // namespace

class VaultListsTest : public QObject {
    Q_OBJECT

private slots:
    void freshInstallLoadsEmptyListsAndWritesNothing() {
        VaultFixture fixture;
        AppState state(fixture.config());
        settle(state.accounts());
        settle(state.logins());
        QCOMPARE(state.accounts().status(), ListNotifier::Loaded);
        QCOMPARE(state.logins().status(), ListNotifier::Loaded);
        QVERIFY(state.accounts().items()->empty());
        QVERIFY(state.logins().items()->empty());
        QVERIFY(!std::filesystem::exists(fixture.file()));
        QVERIFY(fixture.store->readAll().empty());
    }

    void upsertReplacesInPlaceAndAppendsNewIds() {
        VaultFixture fixture;
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        for (const char* id : {"a", "b", "c"}) finish(accounts.upsert(account(id)));
        finish(accounts.upsert(account("b", "Renamed")));
        finish(accounts.upsert(account("d")));

        const std::vector<std::string> expected = {"a", "b", "c", "d"};
        QCOMPARE(ids(*accounts.items()), expected);
        QCOMPARE(accounts.items()->at(1).issuer, std::string("Renamed"));
        QCOMPARE(accounts.count(), 4);
        QCOMPARE(fixture.vault().load(), *accounts.items());
    }

    void removeDropsEveryMatchAndUnknownIdsStillRewrite() {
        VaultFixture fixture;
        fixture.vault().save({account("a"), account("twin"), account("b"), account("twin")});
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        settle(accounts);

        finish(accounts.remove("twin"));
        QCOMPARE(ids(*accounts.items()), (std::vector<std::string>{"a", "b"}));

        const Bytes before = readWholeFile(fixture.file());
        finish(accounts.remove("unknown"));
        QCOMPARE(ids(*accounts.items()), (std::vector<std::string>{"a", "b"}));
        QVERIFY(readWholeFile(fixture.file()) != before);  // sealed again under a fresh nonce
        QCOMPARE(fixture.vault().load(), *accounts.items());
    }

    void commitShowsLoadingWithTheLastListKept() {
        VaultFixture fixture;
        fixture.vault().save({account("a")});
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        settle(accounts);

        std::vector<ListNotifier::Status> seen;
        connect(&accounts, &ListNotifier::changed, this, [&] {
            seen.push_back(accounts.status());
            if (accounts.status() == ListNotifier::Loading) {
                QCOMPARE(ids(*accounts.items()), std::vector<std::string>{"a"});
                QCOMPARE(accounts.count(), 1);
            }
        });
        finish(accounts.upsert(account("b")));
        QCOMPARE(seen, (std::vector<ListNotifier::Status>{ListNotifier::Loading, ListNotifier::Loaded}));
    }

    void failedCommitRestoresTheListAndReportsTheError() {
        VaultFixture fixture;
        fixture.vault().save({account("a")});
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        settle(accounts);
        const Bytes before = readWholeFile(fixture.file());

        fixture.store->remove(kVaultMasterKeyEntry);
        QCOMPARE(failureOf<StateError>(accounts.upsert(account("b"))), std::string("Bad state: ") + kMissingKey);
        QCOMPARE(accounts.status(), ListNotifier::Loaded);
        QCOMPARE(ids(*accounts.items()), std::vector<std::string>{"a"});
        QCOMPARE(readWholeFile(fixture.file()), before);
    }

    void operationsQueuedTogetherEachStartFromThePreviousResult() {
        VaultFixture fixture;
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        auto& logins = state.logins();
        // Started before the lists have loaded, none waiting for another: overlapping commits would lose some.
        QCoro::Task<> first = accounts.upsert(account("a"));
        QCoro::Task<> second = logins.upsert(login("l1"));
        QCoro::Task<> third = accounts.upsert(account("b"));
        QCoro::Task<> fourth = logins.upsert(login("l2"));
        finish(std::move(first));
        finish(std::move(second));
        finish(std::move(third));
        finish(std::move(fourth));

        QCOMPARE(ids(*accounts.items()), (std::vector<std::string>{"a", "b"}));
        QCOMPARE(ids(*logins.items()), (std::vector<std::string>{"l1", "l2"}));
        const VaultContents stored = fixture.vault().loadContents();
        QCOMPARE(stored.accounts, *accounts.items());
        QCOMPARE(stored.logins, *logins.items());
    }

    void changesWhileTheListFailedToLoadUseTheStoredList() {
        VaultFixture fixture;
        fixture.vault().saveContents({.accounts = {account("stored")}, .logins = {login("kept")}});
        fixture.store->failReads = true;
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        settle(accounts);
        QCOMPARE(accounts.status(), ListNotifier::Failed);
        QCOMPARE(accounts.errorDescription(), QStringLiteral("PlatformException: Secret Service unavailable"));
        QVERIFY(!accounts.items());

        // Still unreadable: the change fails with the vault's error and nothing is published.
        QCOMPARE(failureOf<PlatformError>(accounts.upsert(account("new"))),
                 std::string("PlatformException: Secret Service unavailable"));
        QCOMPARE(accounts.status(), ListNotifier::Failed);

        // Readable again: the change lands on the stored list and keeps every account and login.
        fixture.store->failReads = false;
        finish(accounts.upsert(account("new")));
        QCOMPARE(accounts.status(), ListNotifier::Loaded);
        QCOMPARE(ids(*accounts.items()), (std::vector<std::string>{"stored", "new"}));
        QCOMPARE(ids(fixture.vault().loadContents().logins), std::vector<std::string>{"kept"});
    }

    void loginCommitsKeepTheAccounts() {
        VaultFixture fixture;
        fixture.vault().save({account("a")});
        AppState state(fixture.config());
        // The accounts list is never read here: the login commit takes the accounts from the file.
        finish(state.logins().upsert(login("l1")));
        QCOMPARE(ids(fixture.vault().loadContents().accounts), std::vector<std::string>{"a"});

        // With a published accounts list, that list is what is stored with the logins.
        settle(state.accounts());
        finish(state.logins().remove("l1"));
        const VaultContents stored = fixture.vault().loadContents();
        QCOMPARE(ids(stored.accounts), std::vector<std::string>{"a"});
        QVERIFY(stored.logins.empty());
    }

    void replaceVaultWorksWithALostKeyAndReloadsTheLogins() {
        VaultFixture fixture;
        fixture.vault().saveContents({.accounts = {account("old")}, .logins = {login("old")}});
        fixture.store->remove(kVaultMasterKeyEntry);
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        auto& logins = state.logins();
        settle(accounts);
        settle(logins);
        QCOMPARE(accounts.status(), ListNotifier::Failed);
        QCOMPARE(accounts.errorDescription(), QString::fromStdString(std::string("Bad state: ") + kMissingKey));

        std::vector<ListNotifier::Status> loginStates;
        connect(&logins, &ListNotifier::changed, this, [&] { loginStates.push_back(logins.status()); });
        finish(accounts.replaceVault({.accounts = {account("new")}, .logins = {login("new")}}));
        QCOMPARE(accounts.status(), ListNotifier::Loaded);
        QCOMPARE(ids(*accounts.items()), std::vector<std::string>{"new"});

        settle(logins);
        QCOMPARE(loginStates.front(), ListNotifier::Loading);
        QCOMPARE(logins.status(), ListNotifier::Loaded);
        QCOMPARE(ids(*logins.items()), std::vector<std::string>{"new"});
    }

    void editsApplyToTheFileAsItIsNowAndOtherWritersArePublished() {
        VaultFixture fixture;
        fixture.vault().saveContents({.accounts = {account("a")}, .logins = {login("l1")}});
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        auto& logins = state.logins();
        settle(accounts);

        // Another process adds an account and a login; the app's next edit starts from what it stored.
        fixture.vault().commit([](VaultContents stored) {
            stored.accounts.push_back(account("cli"));
            stored.logins.push_back(login("cli"));
            return stored;
        });
        finish(accounts.upsert(account("b")));
        QCOMPARE(ids(*accounts.items()), (std::vector<std::string>{"a", "cli", "b"}));
        QCOMPARE(ids(*logins.items()), (std::vector<std::string>{"l1", "cli"}));

        // Without any action of the app, a later change by another writer reaches both lists.
        fixture.vault().commit([](VaultContents stored) {
            stored.accounts.erase(stored.accounts.begin());
            stored.logins.clear();
            return stored;
        });
        QTRY_COMPARE(ids(*accounts.items()), (std::vector<std::string>{"cli", "b"}));
        QVERIFY(logins.items()->empty());
        QCOMPARE(accounts.status(), ListNotifier::Loaded);
    }

    // Each list has a state of its own: a commit shows loading on the lists it edits, and the other list, whose
    // views must not be rebuilt, publishes nothing. replaceVault publishes both, even logins that stay the same.
    void aCommitPublishesOnlyTheListsItEdits() {
        using Operation = std::function<QCoro::Task<>(AppState&)>;
        const struct {
            const char* name;
            Operation run;
            Statuses accounts;
            Statuses logins;
        } cases[] = {
            {"login upsert", [](AppState& s) { return s.logins().upsert(login("l2")); }, {}, {kLoading, kLoaded}},
            {"login remove", [](AppState& s) { return s.logins().remove("l1"); }, {}, {kLoading, kLoaded}},
            {"account upsert", [](AppState& s) { return s.accounts().upsert(account("b")); }, {kLoading, kLoaded}, {}},
            {"account remove", [](AppState& s) { return s.accounts().remove("a"); }, {kLoading, kLoaded}, {}},
            {"manual account",
             [](AppState& s) { return s.accounts().addManual(account(""), std::chrono::system_clock::now()); },
             {kLoading, kLoaded},
             {}},
            {"replace",
             [](AppState& s) {
                 return s.accounts().replaceVault({.accounts = {account("b")}, .logins = {login("l1")}});
             },
             {kLoading, kLoaded},
             {kLoading, kLoaded}},
        };
        for (const auto& each : cases) {
            LoadedLists lists;
            auto& [fixture, state, accounts, logins] = lists;
            // A list left out of the commit stays loaded with its items all along.
            Statuses othersDuring;
            QObject probe;
            connect(&state.logins(), &ListNotifier::changed, &probe, [&] {
                if (each.accounts.empty()) othersDuring.push_back(state.accounts().status());
            });
            connect(&state.accounts(), &ListNotifier::changed, &probe, [&] {
                if (each.logins.empty()) othersDuring.push_back(state.logins().status());
            });

            finish(each.run(state));
            QVERIFY2(accounts->seen == each.accounts, each.name);
            QVERIFY2(logins->seen == each.logins, each.name);
            QVERIFY2(std::all_of(othersDuring.begin(), othersDuring.end(), [](auto s) { return s == kLoaded; }),
                     each.name);
            const VaultContents stored = fixture.vault().loadContents();
            QVERIFY2(*state.accounts().items() == stored.accounts && *state.logins().items() == stored.logins,
                     each.name);
        }
    }

    // A failed commit puts back the state of the list it edited only; a failed list beside it keeps its error.
    void aFailedCommitRestoresOnlyTheEditedList() {
        LoadedLists lists;
        auto& [fixture, state, accounts, logins] = lists;

        fixture.store->remove(kVaultMasterKeyEntry);
        QCOMPARE(failureOf<StateError>(state.logins().upsert(login("l2"))), std::string("Bad state: ") + kMissingKey);
        QCOMPARE(logins->seen, (Statuses{kLoading, kLoaded}));
        QCOMPARE(ids(*state.logins().items()), std::vector<std::string>{"l1"});
        QCOMPARE(accounts->seen, Statuses{});

        // Both lists failed to load; a commit of the logins that fails again leaves the accounts' failure alone.
        fixture.vault().saveContents({.accounts = {account("a")}});
        fixture.store->failReads = true;
        state.vault().reload();
        settle(state.accounts());
        accounts->seen.clear();
        logins->seen.clear();
        const QString unreachable = QStringLiteral("PlatformException: Secret Service unavailable");
        QCOMPARE(state.accounts().errorDescription(), unreachable);
        QCOMPARE(failureOf<PlatformError>(state.logins().upsert(login("l2"))), unreachable.toStdString());
        QCOMPARE(logins->seen, (Statuses{kLoading, kFailed}));
        QCOMPARE(state.logins().errorDescription(), unreachable);
        QCOMPARE(accounts->seen, Statuses{});
        QCOMPARE(state.accounts().status(), kFailed);
        QCOMPARE(state.accounts().errorDescription(), unreachable);
    }

    // What another process wrote reaches the list it changed; the other list publishes nothing.
    void anotherWritersChangeReachesOnlyTheListItChanged() {
        LoadedLists lists;
        auto& [fixture, state, accounts, logins] = lists;

        fixture.vault().commit([](VaultContents stored) {
            stored.logins.push_back(login("cli"));
            return stored;
        });
        QTRY_COMPARE(logins->seen, Statuses{kLoaded});
        QCOMPARE(ids(*state.logins().items()), (std::vector<std::string>{"l1", "cli"}));
        QCOMPARE(accounts->seen, Statuses{});

        fixture.vault().commit([](VaultContents stored) {
            stored.accounts.push_back(account("cli"));
            return stored;
        });
        QTRY_COMPARE(accounts->seen, Statuses{kLoaded});
        QCOMPARE(ids(*state.accounts().items()), (std::vector<std::string>{"a", "cli"}));
        QCOMPARE(logins->seen, Statuses{kLoaded});
    }

    // Trying again is offered only where it can succeed: an unreachable store, not a lost key or a damaged file.
    void onlyAStoreThatCanComeBackIsRetryable() {
        const struct {
            const char* name;
            std::function<void(VaultFixture&)> spoil;
            bool retryable;
        } cases[] = {
            {"unreachable store", [](VaultFixture& f) { f.store->failReads = true; }, true},
            {"lost key", [](VaultFixture& f) { f.store->remove(kVaultMasterKeyEntry); }, false},
            {"damaged file",
             [](VaultFixture& f) { std::ofstream(f.file(), std::ios::binary | std::ios::trunc) << "nope"; }, false},
        };
        for (const auto& each : cases) {
            VaultFixture fixture;
            fixture.vault().save({account("a")});
            each.spoil(fixture);
            AppState state(fixture.config());
            settle(state.accounts());
            QVERIFY2(state.accounts().status() == kFailed, each.name);
            QVERIFY2(state.accounts().retryable() == each.retryable, each.name);
            QVERIFY2(state.logins().retryable() == each.retryable, each.name);
        }
    }

    void retryAfterAFailedLoadOpensTheVault() {
        VaultFixture fixture;
        fixture.vault().save({account("a")});
        fixture.store->failReads = true;
        AppState state(fixture.config());
        settle(state.accounts());
        QCOMPARE(state.accounts().status(), ListNotifier::Failed);

        fixture.store->failReads = false;
        state.vault().reload();
        settle(state.accounts());
        QCOMPARE(state.accounts().status(), ListNotifier::Loaded);
        QCOMPARE(ids(*state.accounts().items()), std::vector<std::string>{"a"});
    }

    void failedReplaceVaultRestoresThePreviousState() {
        VaultFixture fixture;
        fixture.vault().save({account("a")});
        AppState state(fixture.config());
        auto& accounts = state.accounts();
        settle(accounts);
        fixture.store->failWrites = true;
        fixture.store->remove(kVaultMasterKeyEntry);  // a new key must be written, which fails

        QCOMPARE(failureOf<PlatformError>(accounts.replaceVault({.accounts = {account("b")}})),
                 std::string("PlatformException: Secret Service unavailable"));
        QCOMPARE(accounts.status(), ListNotifier::Loaded);
        QCOMPARE(ids(*accounts.items()), std::vector<std::string>{"a"});
    }

    // The autofill hears of the logins each time they are committed, after they are published; commits of the
    // accounts alone and failed commits leave it alone.
    void autofillIsHandedEveryCommittedChangeOfTheLogins() {
        VaultFixture fixture;
        auto autofill = std::make_shared<testing::RecordingAutofill>();
        AppStateConfig config = fixture.config();
        config.autofill = autofill;
        AppState state(std::move(config));
        settle(state.accounts());
        settle(state.logins());
        std::vector<std::vector<std::string>> handed;
        autofill->onSync = [&] { handed.push_back(ids(*state.logins().items())); };

        finish(state.logins().upsert(login("l1")));
        finish(state.accounts().upsert(account("a")));
        finish(state.logins().upsert(login("l2")));
        finish(state.logins().remove("l1"));
        finish(state.accounts().replaceVault({.accounts = {account("b")}, .logins = {login("l3")}}));
        fixture.store->failWrites = true;
        fixture.store->remove(kVaultMasterKeyEntry);
        QVERIFY(!failureOf<PlatformError>(state.accounts().replaceVault({.logins = {login("l4")}})).empty());

        const std::vector<std::vector<std::string>> expected = {{"l1"}, {"l1", "l2"}, {"l2"}, {"l3"}};
        QCOMPARE(handed, expected);
    }
};

}  // namespace zelvio

QTEST_GUILESS_MAIN(zelvio::VaultListsTest)
#include "document_lists_test.moc"
