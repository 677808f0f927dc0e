// The one-at-a-time code reveal with its timer, and the settings holder over the secure store.
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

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

    void unreadableStoreGivesHydratedDefaults() {
        VaultFixture fixture;
        fixture.store->write(kLockOnBackgroundKey, "1");
        fixture.store->failReads = true;
        AppState state(fixture.config());
        waitForLoad(state.settings());
        QCOMPARE(state.settings().value(), AppSettings{.hydrated = true});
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
        QCOMPARE(fixture.store->read(kHideCodesKey), std::optional<std::string>("1"));
        QCOMPARE(fixture.store->read(kLockOnBackgroundKey), std::optional<std::string>("0"));
        QCOMPARE(fixture.store->read(kClipboardClearSecondsKey), std::optional<std::string>("30"));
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
        QCOMPARE(fixture.store->read(kHideCodesKey), std::optional<std::string>("0"));
        QCOMPARE(fixture.store->read(kLockOnBackgroundKey), std::optional<std::string>("1"));
        QCOMPARE(fixture.store->read(kClipboardClearSecondsKey), std::optional<std::string>("-5"));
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
