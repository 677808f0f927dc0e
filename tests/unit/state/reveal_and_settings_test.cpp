// The one-at-a-time code reveal with its timer, and the settings holder over the secure store.
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "state_test_support.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using testing::finish;
using testing::VaultFixture;

// Stands for the five seconds of the app, short enough to wait for.
constexpr auto kReveal = 400ms;

// Runs the event loop for `duration`.
void pass(std::chrono::milliseconds duration) {
    QTest::qWait(static_cast<int>(duration.count()));
}

// Runs the event loop until the settings have been read from the store.
void waitForLoad(SettingsNotifier& settings) {
    if (!settings.hydrated()) QVERIFY(QSignalSpy(&settings, &SettingsNotifier::changed).wait(5000));
}

// The three settings entries as the store holds them (hide codes, lock on background, clipboard seconds), "-" for
// a missing one: one comparison that names all three on failure.
QString storedSettings(SecureStore& store) {
    const auto entry = [&store](const auto& key) { return QString::fromStdString(store.read(key).value_or("-")); };
    return entry(kHideCodesKey) + ' ' + entry(kLockOnBackgroundKey) + ' ' + entry(kClipboardClearSecondsKey);
}

// Runs the event loop until reading the store has either succeeded or failed.
void waitForLoadOutcome(const SettingsNotifier& settings) {
    QTRY_VERIFY_WITH_TIMEOUT(settings.hydrated() || settings.loadFailed(), 5000);
}

// A settings store whose first save waits until the test releases it (and then fails if told to), recording the
// order in which saves start.
class HeldSettingsStore final : public AppSettingsStore {
public:
    explicit HeldSettingsStore(bool failFirst) : failFirst_(failFirst) {}

    AppSettings load() override { return AppSettings{.hydrated = true}; }

    void save(const AppSettings& settings) override {
        std::unique_lock<std::mutex> lock(mutex_);
        started_.push_back(settings);
        if (started_.size() == 1) {
            released_.wait(lock, [this] { return release_; });
            if (failFirst_) throw PlatformError("Secret Service unavailable");
        }
        saved_ = settings;
    }

    void releaseFirst() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }

    std::vector<AppSettings> started() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }

    std::optional<AppSettings> saved() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return saved_;
    }

private:
    const bool failFirst_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::vector<AppSettings> started_;
    std::optional<AppSettings> saved_;
};

}  // namespace

class RevealAndSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void revealingAnotherReplacesTheFirstAndRestartsTheTime() {
        CodeRevealNotifier reveal(kReveal);
        reveal.reveal("a");
        pass(kReveal / 2);
        reveal.reveal("b");
        QCOMPARE(reveal.revealedId(), QStringLiteral("b"));
        pass(kReveal * 3 / 4);  // past the end of the first reveal
        QCOMPARE(reveal.revealedId(), QStringLiteral("b"));
        QTRY_COMPARE_WITH_TIMEOUT(reveal.revealedId(), QString(), static_cast<int>(kReveal.count()));
    }

    void hideForgetsThePendingTimer() {
        CodeRevealNotifier reveal(kReveal);
        reveal.reveal("a");
        reveal.hide();
        QCOMPARE(reveal.revealedId(), QString());
        pass(kReveal / 2);
        reveal.reveal("a");
        // The first timer would have fired by now had hide() left it running.
        pass(kReveal * 3 / 4);
        QCOMPARE(reveal.revealedId(), QStringLiteral("a"));
    }

    void toggleRevealsAndHidesTheSameAccount() {
        CodeRevealNotifier reveal(kReveal);
        reveal.toggle("a");
        QCOMPARE(reveal.revealedId(), QStringLiteral("a"));
        reveal.toggle("a");
        QCOMPARE(reveal.revealedId(), QString());
        reveal.toggle("a");
        reveal.toggle("b");
        QCOMPARE(reveal.revealedId(), QStringLiteral("b"));
    }

    void anEmptyIdIsRevealedLikeAnyOther() {
        CodeRevealNotifier reveal(kReveal);
        QSignalSpy changes(&reveal, &CodeRevealNotifier::changed);
        QVERIFY(!reveal.revealed());
        QVERIFY(!reveal.isRevealed(QString()));

        reveal.reveal(QString());
        QVERIFY(reveal.revealed());
        QVERIFY(reveal.isRevealed(QString()));
        QVERIFY(!reveal.isRevealed(QStringLiteral("a")));
        QCOMPARE(changes.count(), 1);

        reveal.toggle(QString());
        QVERIFY(!reveal.revealed());
        QCOMPARE(changes.count(), 2);

        reveal.toggle(QString());
        QVERIFY(reveal.isRevealed(QString()));
        reveal.toggle(QStringLiteral("a"));
        QVERIFY(reveal.isRevealed(QStringLiteral("a")));
        reveal.toggle(QString());
        QVERIFY(reveal.isRevealed(QString()));
        QCOMPARE(reveal.revealedId(), QString());

        // Its timer hides it like any other reveal.
        QTRY_VERIFY_WITH_TIMEOUT(!reveal.revealed(), static_cast<int>(kReveal.count()) * 2);
    }

    void defaultsUntilTheStoreIsReadThenTheStoredValues() {
        VaultFixture fixture;
        fixture.store->write(kHideCodesKey, "1");
        fixture.store->write(kClipboardClearSecondsKey, " 45 ");
        AppState state(fixture.config());
        auto& settings = state.settings();
        QCOMPARE(settings.value(), AppSettings{});
        waitForLoad(settings);
        QCOMPARE(settings.value(), (AppSettings{.hideCodes = true, .clipboardClearSeconds = 45, .hydrated = true}));
    }

    void freshStoreGivesDefaultsAndWritesNothing() {
        VaultFixture fixture;
        AppState state(fixture.config());
        waitForLoad(state.settings());
        QCOMPARE(state.settings().value(), AppSettings{.hydrated = true});
        QVERIFY(fixture.store->readAll().empty());
    }

    void anUnreadableStoreShowsUnloadedDefaultsAndRefusesChanges() {
        VaultFixture fixture;
        fixture.store->write(kHideCodesKey, "1");
        fixture.store->write(kLockOnBackgroundKey, "1");
        fixture.store->write(kClipboardClearSecondsKey, "45");
        const auto stored = fixture.store->readAll();
        fixture.store->failReads = true;
        AppState state(fixture.config());
        auto& settings = state.settings();
        waitForLoadOutcome(settings);
        QVERIFY(settings.loadFailed());
        QVERIFY(!settings.loadError().isEmpty());
        QCOMPARE(settings.value(), AppSettings{});

        QSignalSpy changes(&settings, &SettingsNotifier::changed);
        finish(settings.setLockOnBackground(false));
        finish(settings.setHideCodes(true));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(settings.value(), AppSettings{});
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(fixture.store->readAll() == stored);
    }

    void aChangeMadeWhileTheReadFailsIsDroppedUnsaved() {
        VaultFixture fixture;
        fixture.store->write(kLockOnBackgroundKey, "1");
        fixture.store->write(kClipboardClearSecondsKey, "45");
        const auto stored = fixture.store->readAll();
        fixture.store->failReads = true;
        AppState state(fixture.config());
        auto& settings = state.settings();
        QCoro::Task<> change = settings.setHideCodes(true);
        QVERIFY(settings.hideCodes());
        finish(std::move(change));
        QVERIFY(settings.loadFailed());
        QCOMPARE(settings.value(), AppSettings{});
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(fixture.store->readAll() == stored);
    }

    void aReloadOnceTheStoreIsReadablePublishesTheStoredValues() {
        VaultFixture fixture;
        fixture.store->write(kLockOnBackgroundKey, "1");
        fixture.store->write(kClipboardClearSecondsKey, "45");
        fixture.store->failReads = true;
        AppState state(fixture.config());
        auto& settings = state.settings();
        waitForLoadOutcome(settings);

        finish(settings.loadAgain());  // still locked
        QVERIFY(settings.loadFailed());
        QCOMPARE(settings.value(), AppSettings{});

        fixture.store->failReads = false;
        settings.reload();
        QTRY_VERIFY_WITH_TIMEOUT(settings.hydrated(), 5000);
        QCOMPARE(settings.value(),
                 (AppSettings{.lockOnBackground = true, .clipboardClearSeconds = 45, .hydrated = true}));
        QVERIFY(!settings.loadFailed());
        QCOMPARE(settings.loadError(), QString());

        // Changes are saved again, on top of the values read.
        finish(settings.setHideCodes(true));
        QCOMPARE(storedSettings(*fixture.store), QString("1 1 45"));
    }

    void aChangeBeforeTheLoadWinsAndIsWhatGetsSaved() {
        VaultFixture fixture;
        fixture.store->write(kLockOnBackgroundKey, "1");
        fixture.store->write(kClipboardClearSecondsKey, "45");
        AppState state(fixture.config());
        auto& settings = state.settings();
        finish(settings.setHideCodes(true));
        // Let the load finish and deliver its result too: it must not overwrite the change.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(settings.value(), (AppSettings{.hideCodes = true, .hydrated = true}));
        QCOMPARE(storedSettings(*fixture.store), QString("1 0 30"));
    }

    void aChangeIsPublishedBeforeItIsSavedAndWritesAllThreeEntries() {
        VaultFixture fixture;
        fixture.store->write(kClipboardClearSecondsKey, "-5");
        AppState state(fixture.config());
        auto& settings = state.settings();
        waitForLoad(settings);

        std::unique_lock<std::mutex> holdSaving(fixture.store->writeGate);
        QCoro::Task<> change = settings.setLockOnBackground(true);
        QVERIFY(settings.lockOnBackground());
        QCOMPARE(fixture.store->read(kLockOnBackgroundKey), std::nullopt);
        holdSaving.unlock();
        finish(std::move(change));
        QCOMPARE(storedSettings(*fixture.store), QString("0 1 -5"));
    }

    void quickChangesLeaveTheLastOneStored() {
        VaultFixture fixture;
        fixture.store->write(kClipboardClearSecondsKey, "45");
        AppState state(fixture.config());
        auto& settings = state.settings();
        waitForLoad(settings);

        std::unique_lock<std::mutex> holdSaving(fixture.store->writeGate);
        QCoro::Task<> first = settings.setLockOnBackground(true);
        QCoro::Task<> second = settings.setHideCodes(true);
        QCoro::Task<> third = settings.setLockOnBackground(false);
        // Time for saves that wrongly run side by side to get ahead of the first one.
        pass(100ms);
        holdSaving.unlock();
        finish(std::move(first));
        finish(std::move(second));
        finish(std::move(third));
        QCOMPARE(settings.value(), (AppSettings{.hideCodes = true, .clipboardClearSeconds = 45, .hydrated = true}));
        QCOMPARE(storedSettings(*fixture.store), QString("1 0 45"));
    }

    void aSaveStartsOnlyOnceThePreviousOneFinished_data() {
        QTest::addColumn<bool>("firstSaveFails");
        QTest::newRow("first save succeeds") << false;
        QTest::newRow("first save fails") << true;
    }

    void aSaveStartsOnlyOnceThePreviousOneFinished() {
        QFETCH(bool, firstSaveFails);
        auto store = std::make_shared<HeldSettingsStore>(firstSaveFails);
        // A failing check must not leave a worker waiting forever.
        const auto release = qScopeGuard([store] { store->releaseFirst(); });
        CodeRevealNotifier reveal(kReveal);
        SettingsNotifier settings(store, reveal);
        waitForLoad(settings);

        QCoro::Task<> first = settings.setLockOnBackground(true);
        QCoro::Task<> second = settings.setHideCodes(true);
        QCoro::Task<> third = settings.setLockOnBackground(false);
        pass(100ms);
        QCOMPARE(store->started().size(), std::size_t{1});

        store->releaseFirst();
        finish(std::move(first));
        finish(std::move(second));
        finish(std::move(third));
        const AppSettings last{.hideCodes = true, .hydrated = true};
        QCOMPARE(settings.value(), last);
        QVERIFY(store->started() ==
                (std::vector<AppSettings>{AppSettings{.lockOnBackground = true, .hydrated = true},
                                          AppSettings{.hideCodes = true, .lockOnBackground = true, .hydrated = true},
                                          last}));
        QCOMPARE(store->saved(), std::optional<AppSettings>(last));
    }

    void aFailedSaveKeepsTheNewValue() {
        VaultFixture fixture;
        AppState state(fixture.config());
        waitForLoad(state.settings());
        fixture.store->failWrites = true;
        finish(state.settings().setHideCodes(true));
        QVERIFY(state.settings().hideCodes());
        QVERIFY(fixture.store->readAll().empty());
    }

    void showingCodesOpenlyClearsARevealHidingThemDoesNot() {
        VaultFixture fixture;
        AppState state(fixture.config());
        auto& settings = state.settings();
        waitForLoad(settings);
        auto& reveal = state.codeReveal();

        reveal.reveal("a");
        finish(settings.setHideCodes(true));
        QCOMPARE(reveal.revealedId(), QStringLiteral("a"));
        finish(settings.setHideCodes(false));
        QCOMPARE(reveal.revealedId(), QString());
    }
};

}  // namespace zelvio

QTEST_GUILESS_MAIN(zelvio::RevealAndSettingsTest)
#include "reveal_and_settings_test.moc"
