// The app's shared state and zelvio-cli on one vault, both on the session's real Secret Service: writes of both
// interleave without loss, what another process wrote reaches the app's lists through the file watcher, and a locked
// keyring fails the vault without changing it until it is unlocked.
#include <QProcess>
#include <QtTest>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/libsecret_store.h"
#include "support/keyring_lock.h"
#include "support/temp_dir.h"
#include "unit/state/state_test_support.h"

namespace zelvio {
namespace {

using testing::failureOf;
using testing::finish;
using testing::settle;

constexpr const char* kSecret = "JBSWY3DPEHPK3PXP";
// The watcher folds bursts for a tenth of a second; this only bounds a broken one.
constexpr int kCatchUpMs = 5000;

AuthAccount account(const std::string& id, const std::string& issuer) {
    return AuthAccount{.id = id, .issuer = issuer, .label = id + "@example.com", .secret = kSecret};
}

LoginItem login(const std::string& id) {
    return LoginItem{.id = id, .title = "Site " + id, .username = "me", .password = "pw-" + id};
}

// "issuer/label" of each account, in stored order: what a failure message can show without the secrets.
std::vector<std::string> names(const std::vector<AuthAccount>& accounts) {
    std::vector<std::string> out;
    for (const auto& each : accounts) out.push_back(each.issuer + "/" + each.label);
    return out;
}

std::vector<std::string> ids(const std::vector<LoginItem>& logins) {
    std::vector<std::string> out;
    for (const auto& each : logins) out.push_back(each.id);
    return out;
}

// The names of one issuer's accounts, in stored order.
std::vector<std::string> namesOf(const std::vector<AuthAccount>& accounts, const std::string& issuer) {
    std::vector<std::string> out;
    for (const auto& each : accounts)
        if (each.issuer == issuer) out.push_back(each.issuer + "/" + each.label);
    return out;
}

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Something the test does while a CLI run is under way: `action` runs `afterMs` into the run, or as soon as it has
// ended when it was quicker.
struct Meanwhile {
    int afterMs = 0;
    std::function<void()> action;
};

// Runs zelvio-cli on `data` with `input` on its standard input. The event loop keeps turning meanwhile, so the app's
// commits and its watcher go on as they would beside a real CLI.
CliRun runCli(const std::filesystem::path& data, const QStringList& arguments, const QByteArray& input = {},
              const Meanwhile& meanwhile = {}) {
    QProcess process;
    process.setProgram(QStringLiteral(ZELVIO_CLI_PATH));
    process.setArguments(QStringList{QStringLiteral("--data-dir"), QString::fromStdString(data.string())} + arguments);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    bool actionRan = !meanwhile.action;
    QTimer actionTimer;
    actionTimer.setSingleShot(true);
    QObject::connect(&actionTimer, &QTimer::timeout, &loop, [&] {
        actionRan = true;
        meanwhile.action();
    });
    process.start();
    if (!process.waitForStarted())
        throw std::runtime_error("zelvio-cli did not start: " + process.errorString().toStdString());
    if (!actionRan) actionTimer.start(meanwhile.afterMs);
    process.write(input);
    process.closeWriteChannel();
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) loop.exec();
    actionTimer.stop();
    if (!actionRan) meanwhile.action();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        throw std::runtime_error("zelvio-cli did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit) throw std::runtime_error("zelvio-cli crashed");
    return CliRun{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                  QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

CliRun cliAddAccount(const std::filesystem::path& data, const QString& issuer, const QString& label,
                     const Meanwhile& meanwhile = {}) {
    return runCli(data, {"accounts", "add", "--issuer", issuer, "--label", label, "--secret", "-"},
                  QByteArray(kSecret) + "\n", meanwhile);
}

// A vault in a temporary directory with its key in the session's keyring, opened the way the app opens its own.
struct KeyringVault {
    testing::TempDir directory;
    std::shared_ptr<LibsecretStore> store = std::make_shared<LibsecretStore>();

    const std::filesystem::path& data() const { return directory.path(); }
    EncryptedVault vault() const { return EncryptedVault::inDirectory(data(), store); }
    AppStateConfig config() const {
        return AppStateConfig{.secureStore = store, .openVault = [this] { return vault(); }};
    }
};

// Whether the app shows exactly what the file holds now.
bool publishesTheFile(AppState& state, const KeyringVault& fixture) {
    const VaultContents stored = fixture.vault().loadContents();
    return state.accounts().status() == ListNotifier::Loaded && state.accounts().items() &&
           *state.accounts().items() == stored.accounts && state.logins().items() &&
           *state.logins().items() == stored.logins;
}

constexpr const char* kLockedDescription = "Bad state: The secure store is locked. Unlock it, then try again.";

// Locks the session's keyring for its lifetime; a keyring left locked would fail every later case of this program.
class LockedKeyring {
public:
    LockedKeyring() { test::lockLoginKeyring(); }
    LockedKeyring(const LockedKeyring&) = delete;
    LockedKeyring& operator=(const LockedKeyring&) = delete;
    ~LockedKeyring() {
        try {
            if (test::loginKeyringLocked()) test::unlockLoginKeyring();
        } catch (const std::exception& error) {
            qWarning("could not unlock the keyring again: %s", error.what());
        }
    }
    void unlock() { test::unlockLoginKeyring(); }
};

bool hasTemporaries(const std::filesystem::path& directory) {
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().starts_with("vault.zlv.tmp")) return true;
    return false;
}

}  // namespace

class AppCliConcurrencyTest : public QObject {
    Q_OBJECT

private slots:
    void appAndCliCommitsInterleaveWithoutLoss() {
        constexpr int kEach = 20;
        KeyringVault fixture;
        fixture.vault().saveContents({.accounts = {account("seed", "Seed")}, .logins = {login("kept")}});
        AppState state(fixture.config());
        settle(state.accounts());
        QCOMPARE(state.accounts().status(), ListNotifier::Loaded);
        QCOMPARE(names(*state.accounts().items()), std::vector<std::string>{"Seed/seed@example.com"});

        // Each app upsert is queued at a different point of a CLI add (which takes some 50 to 90 ms, the second half
        // under the lock), so some land before the CLI's commit, some while it holds the lock and some after.
        std::vector<QCoro::Task<>> appCommits;
        std::vector<std::string> cliFailures;
        for (int i = 0; i < kEach; ++i) {
            const Meanwhile appUpsert{
                (i * 7) % 60,
                [&, i] { appCommits.push_back(state.accounts().upsert(account("app-" + std::to_string(i), "App"))); }};
            const CliRun run = cliAddAccount(fixture.data(), "Cli", QStringLiteral("cli-%1").arg(i), appUpsert);
            if (run.exitCode != 0)
                cliFailures.push_back("cli-" + std::to_string(i) + ": exit " + std::to_string(run.exitCode) + " " +
                                      run.err.toStdString());
        }
        QCOMPARE(appCommits.size(), std::size_t{kEach});
        std::vector<std::string> appFailures;
        for (auto& commit : appCommits) {
            try {
                finish(std::move(commit));
            } catch (const ZelvioError& error) {
                appFailures.push_back(error.description());
            }
        }
        QCOMPARE(cliFailures, std::vector<std::string>{});
        QCOMPARE(appFailures, std::vector<std::string>{});

        const VaultContents stored = fixture.vault().loadContents();
        std::vector<std::string> appNames, cliNames;
        for (int i = 0; i < kEach; ++i) {
            appNames.push_back("App/app-" + std::to_string(i) + "@example.com");
            cliNames.push_back("Cli/cli-" + std::to_string(i));
        }
        // Every writer's own commits keep their order, each appended to the list as stored at that moment.
        QCOMPARE(namesOf(stored.accounts, "App"), appNames);
        QCOMPARE(namesOf(stored.accounts, "Cli"), cliNames);
        QCOMPARE(namesOf(stored.accounts, "Seed"), std::vector<std::string>{"Seed/seed@example.com"});
        QCOMPARE(stored.accounts.size(), std::size_t{2 * kEach + 1});
        QCOMPARE(ids(stored.logins), std::vector<std::string>{"kept"});

        QTRY_VERIFY_WITH_TIMEOUT(publishesTheFile(state, fixture), kCatchUpMs);
        QCOMPARE(names(*state.accounts().items()), names(stored.accounts));
    }

    void anIdleAppPublishesWhatTheCliChanged() {
        KeyringVault fixture;
        fixture.vault().saveContents({.accounts = {account("seed", "Seed")}});
        AppState state(fixture.config());
        settle(state.accounts());
        settle(state.logins());

        struct Step {
            const char* what;
            QStringList arguments;
            QByteArray input;
            std::vector<std::string> accounts;
            std::vector<std::string> loginTitles;
        };
        const std::vector<Step> steps = {
            {"add an account",
             {"accounts", "add", "--issuer", "Mail", "--label", "me"},
             QByteArray(kSecret) + "\n",
             {"Seed/seed@example.com", "Mail/me"},
             {}},
            {"add a login",
             {"logins", "add", "--title", "Bank"},
             "hunter2\n",
             {"Seed/seed@example.com", "Mail/me"},
             {"Bank"}},
            {"remove an account", {"accounts", "remove", "seed"}, {}, {"Mail/me"}, {"Bank"}},
        };
        for (const Step& step : steps) {
            const CliRun run = runCli(fixture.data(), step.arguments, step.input);
            QVERIFY2(run.exitCode == 0,
                     qPrintable(QString("%1: exit %2 %3").arg(step.what).arg(run.exitCode).arg(run.err)));
            const VaultContents stored = fixture.vault().loadContents();
            QCOMPARE(names(stored.accounts), step.accounts);
            std::vector<std::string> titles;
            for (const auto& each : stored.logins) titles.push_back(each.title);
            QCOMPARE(titles, step.loginTitles);

            QTRY_VERIFY2_WITH_TIMEOUT(publishesTheFile(state, fixture), step.what, kCatchUpMs);
        }
    }

    void aLockedKeyringFailsWithoutTouchingTheVaultUntilUnlocked() {
        KeyringVault fixture;
        const VaultContents original{.accounts = {account("kept", "Kept")}, .logins = {login("kept")}};
        fixture.vault().saveContents(original);
        const Bytes before = readWholeFile(fixture.vault().file());
        LockedKeyring keyring;

        AppState state(fixture.config());
        settle(state.accounts());
        settle(state.logins());
        QCOMPARE(state.accounts().status(), ListNotifier::Failed);
        QCOMPARE(state.accounts().errorDescription(), QString::fromUtf8(kLockedDescription));
        QCOMPARE(state.logins().errorDescription(), QString::fromUtf8(kLockedDescription));
        QVERIFY(!state.accounts().items());

        // Neither an edit of the stored vault nor a replacement, which needs no key to read the old file, may write:
        // a key made now would take the place of the one the file is sealed with.
        QCOMPARE(failureOf<ZelvioError>(state.accounts().upsert(account("new", "New"))),
                 std::string(kLockedDescription));
        QCOMPARE(failureOf<ZelvioError>(state.accounts().replaceVault({.accounts = {account("new", "New")}})),
                 std::string(kLockedDescription));
        QCOMPARE(state.accounts().status(), ListNotifier::Failed);
        QCOMPARE(state.accounts().errorDescription(), QString::fromUtf8(kLockedDescription));
        QCOMPARE(readWholeFile(fixture.vault().file()), before);
        QVERIFY(!hasTemporaries(fixture.data()));

        keyring.unlock();
        // The file still opens with the stored key: no other key was made while locked.
        QVERIFY(fixture.vault().loadContents() == original);
        state.vault().reload();
        settle(state.accounts());
        QCOMPARE(state.accounts().status(), ListNotifier::Loaded);
        QVERIFY(*state.accounts().items() == original.accounts);
        QVERIFY(*state.logins().items() == original.logins);
        QVERIFY(state.accounts().errorDescription().isEmpty());
    }

    void aKeyringLockedWhileTheAppRunsFailsItsCommitsAndKeepsTheList() {
        KeyringVault fixture;
        fixture.vault().saveContents({.accounts = {account("kept", "Kept")}});
        AppState state(fixture.config());
        settle(state.accounts());
        QCOMPARE(state.accounts().status(), ListNotifier::Loaded);
        const std::vector<AuthAccount> shown = *state.accounts().items();
        const Bytes before = readWholeFile(fixture.vault().file());

        LockedKeyring keyring;
        QCOMPARE(failureOf<ZelvioError>(state.accounts().upsert(account("new", "New"))),
                 std::string(kLockedDescription));
        // The list stays as it was shown: the failure belongs to the change, not to the vault.
        QCOMPARE(state.accounts().status(), ListNotifier::Loaded);
        QVERIFY(*state.accounts().items() == shown);
        QCOMPARE(readWholeFile(fixture.vault().file()), before);

        keyring.unlock();
        finish(state.accounts().upsert(account("new", "New")));
        QCOMPARE(names(fixture.vault().load()),
                 (std::vector<std::string>{"Kept/kept@example.com", "New/new@example.com"}));
        QCOMPARE(names(*state.accounts().items()), names(fixture.vault().load()));
    }
};

}  // namespace zelvio

QTEST_GUILESS_MAIN(zelvio::AppCliConcurrencyTest)
#include "app_cli_concurrency_test.moc"
