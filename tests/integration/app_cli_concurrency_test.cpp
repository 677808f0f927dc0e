// The app's shared state and zelvio-cli on one vault, both on the session's real Secret Service: writes of both
// interleave without loss, also when their clocks read the same time; what another process wrote reaches the app's
// lists through the file watcher; a locked keyring fails the vault without changing it until it is unlocked.
#include <sched.h>

#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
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

void setUpCli(QProcess& process, const std::filesystem::path& data, const QStringList& arguments) {
    process.setProgram(QStringLiteral(ZELVIO_CLI_PATH));
    process.setArguments(QStringList{QStringLiteral("--data-dir"), QString::fromStdString(data.string())} + arguments);
}

CliRun outcomeOf(QProcess& process) {
    return CliRun{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                  QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                  QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

QStringList addAccountArguments(const QString& issuer, const QString& label) {
    return {"accounts", "add", "--issuer", issuer, "--label", label, "--secret", "-"};
}

// Runs zelvio-cli on `data` with `input` on its standard input. The event loop keeps turning meanwhile, so the app's
// commits and its watcher go on as they would beside a real CLI.
CliRun runCli(const std::filesystem::path& data, const QStringList& arguments, const QByteArray& input = {},
              const Meanwhile& meanwhile = {}) {
    QProcess process;
    setUpCli(process, data, arguments);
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
    return outcomeOf(process);
}

CliRun cliAddAccount(const std::filesystem::path& data, const QString& issuer, const QString& label,
                     const Meanwhile& meanwhile = {}) {
    return runCli(data, addAccountArguments(issuer, label), QByteArray(kSecret) + "\n", meanwhile);
}

// A wall clock that ticks once a second, in the app and (preloaded) in the CLI: writers side by side read the same
// time, as writers on many cores now and then read the same microsecond.
std::chrono::system_clock::time_point coarseNow() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// One writer per core this test may run on (what nproc counts), and at least four.
int writersPerCore() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    return std::max(count, 4);
}

// A zelvio-cli process adding `adds` accounts of `issuer` one after another on the coarse clock, each started when
// the previous one has ended, while the event loop turns.
class CliWriter {
public:
    CliWriter(std::filesystem::path data, QString issuer, int adds)
        : data_(std::move(data)), issuer_(std::move(issuer)), adds_(adds) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(ZELVIO_COARSE_CLOCK_PATH));
        process_.setProcessEnvironment(environment);
        QObject::connect(&process_, &QProcess::finished, [this] {
            runs_.push_back(outcomeOf(process_));
            if (!done()) startNext();
        });
        QObject::connect(&process_, &QProcess::errorOccurred, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            runs_.push_back(CliRun{-1, {}, process_.errorString()});
            if (!done()) startNext();
        });
        startNext();
    }

    bool done() const { return static_cast<int>(runs_.size()) == adds_; }
    const QString& issuer() const { return issuer_; }
    // The label of add `i`.
    QString label(int i) const { return QStringLiteral("%1-%2").arg(issuer_).arg(i); }
    const std::vector<CliRun>& runs() const { return runs_; }

private:
    void startNext() {
        setUpCli(process_, data_, addAccountArguments(issuer_, label(static_cast<int>(runs_.size()))));
        process_.start();
        process_.write(QByteArray(kSecret) + "\n");
        process_.closeWriteChannel();
    }

    std::filesystem::path data_;
    QString issuer_;
    int adds_;
    std::vector<CliRun> runs_;
    QProcess process_;
};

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

    // Every writer reads the clock's same second, so without ids chosen against the stored ones inside the locked
    // commit accounts would replace each other while every writer reported success.
    void aWriterPerCoreAndTheAppAddingInTheSameSecondLoseNothing() {
        constexpr int kCliAddsEach = 5;
        constexpr int kAppAdds = 20;
        KeyringVault fixture;
        fixture.vault().saveContents({.accounts = {account("seed", "Seed")}});
        AppStateConfig config = fixture.config();
        config.clock = coarseNow;
        AppState state(std::move(config));
        settle(state.accounts());
        QCOMPARE(state.accounts().status(), ListNotifier::Loaded);

        std::vector<std::unique_ptr<CliWriter>> writers;
        for (int w = 0; w < writersPerCore(); ++w)
            writers.push_back(
                std::make_unique<CliWriter>(fixture.data(), QStringLiteral("Cli%1").arg(w), kCliAddsEach));
        // The app's adds go in alongside, one queued every few milliseconds, each reading the app's clock.
        std::vector<QCoro::Task<>> appCommits;
        QTimer appAdds;
        QObject::connect(&appAdds, &QTimer::timeout, [&] {
            const int i = static_cast<int>(appCommits.size());
            if (i + 1 == kAppAdds) appAdds.stop();
            AuthAccount typed{.issuer = "App", .label = "app-" + std::to_string(i), .secret = kSecret};
            appCommits.push_back(state.accounts().addManual(std::move(typed), state.clock()()));
        });
        appAdds.start(15);
        const auto writersDone = [&] {
            return std::all_of(writers.begin(), writers.end(), [](const auto& writer) { return writer->done(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(writersDone() && !appAdds.isActive(), 90000);

        // An add refused as busy (the lock taken past its patience on a loaded machine) was told so and must be
        // absent; any other failure, or a success that is not stored, is a fault.
        const std::string busy = "Bad state: The vault is busy: another Zelvio process is changing it. Try again.";
        int refused = 0;
        QCOMPARE(appCommits.size(), std::size_t{kAppAdds});
        std::vector<std::string> failures;
        std::multiset<std::string> expected = {"Seed/seed@example.com"};
        for (int i = 0; i < kAppAdds; ++i) {
            try {
                finish(std::move(appCommits[i]));
                expected.insert("App/app-" + std::to_string(i));
            } catch (const ZelvioError& error) {
                if (error.description() == busy) {
                    ++refused;
                } else {
                    failures.push_back("app: " + error.description());
                }
            }
        }
        const VaultContents stored = fixture.vault().loadContents();
        for (const auto& writer : writers) {
            for (int i = 0; i < kCliAddsEach; ++i) {
                const CliRun& run = writer->runs()[i];
                const std::string name = (writer->issuer() + "/" + writer->label(i)).toStdString();
                if (run.exitCode == 1 && run.err.trimmed().toStdString() == busy) {
                    ++refused;
                    continue;
                }
                expected.insert(name);
                if (run.exitCode != 0) {
                    failures.push_back(name + ": exit " + std::to_string(run.exitCode) + " " + run.err.toStdString());
                    continue;
                }
                // The id it printed is the one its account is stored under.
                const auto holder =
                    std::find_if(stored.accounts.begin(), stored.accounts.end(),
                                 [&](const AuthAccount& each) { return each.id == run.out.toStdString(); });
                if (holder == stored.accounts.end() || holder->issuer + "/" + holder->label != name)
                    failures.push_back(name + ": printed id " + run.out.toStdString() +
                                       ", which holds another account");
            }
        }
        QCOMPARE(failures, std::vector<std::string>{});
        QVERIFY2(refused < (kAppAdds + writersPerCore() * kCliAddsEach) / 2, "most adds were refused as busy");
        const std::vector<std::string> storedNames = names(stored.accounts);
        QCOMPARE(std::multiset<std::string>(storedNames.begin(), storedNames.end()), expected);
        std::set<std::string> distinctIds;
        for (const auto& each : stored.accounts) distinctIds.insert(each.id);
        QCOMPARE(distinctIds.size(), stored.accounts.size());

        QTRY_VERIFY_WITH_TIMEOUT(publishesTheFile(state, fixture), kCatchUpMs);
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
